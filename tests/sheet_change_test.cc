/*
 * Tests how edit lists, console statements, renames, removals and commands answer, above all when
 * they fail. An edit list runs as one transaction, or nested inside one the console left open, so
 * a failing element undoes every earlier element of the list. Console statements answer rows of
 * texts, or an error as a JSON string. Once a task has thrown inside the store lock, every command
 * answers with a lock error text.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "sheet_support.h"

namespace orvel {
namespace {

using testing::blank_sheet;
using testing::console;
using testing::Core;
using testing::update;

// Double-quotes a sheet name for use as an identifier.
std::string q(const std::string& t) { return "\"" + t + "\""; }

TEST(SheetUpdate, AFailingElementLeavesNothingOfTheListApplied) {
  Core core;
  std::string t = blank_sheet(core, 1, 2);
  const std::string ok_insert = "INSERT INTO " + q(t) + " (ordinal, col_1) VALUES (1.5, 'new')";
  const std::string ok_edit = "UPDATE " + q(t) + " SET col_1 = 'edited' WHERE id = 1";
  // Each case pairs a list that fails at some element with the exact text the update command
  // answers. The elements before the failing one succeed on their own.
  struct Case {
    std::vector<std::string> list;
    std::string text;
  } cases[] = {
      {{ok_insert, "UPDATE nope SET a = 1", ok_edit}, "no such table: nope"},
      {{ok_insert, ok_edit + "; " + ok_edit}, "Multiple statements provided"},
      {{ok_edit, "SELECT 1"}, "Execute returned results - did you mean to call query?"},
      {{ok_edit, "SELECT ?"}, "Wrong number of parameters passed to query. Got 0, needed 1"},
      {{ok_insert, " -- nothing\n"}, "bad parameter or other API misuse"},
      // The page never sends one: the list is one transaction of its own.
      {{ok_edit, "BEGIN"}, "Transaction statements are not allowed in a list of changes: BEGIN"},
  };
  // Taken once, then compared after every failing list, so a partly applied list would show up as
  // a difference.
  const Json before = console(core, "SELECT id, col_1 FROM " + q(t));
  for (const auto& c : cases) {
    Reply r = update(core, t, c.list);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(console(core, "SELECT id, col_1 FROM " + q(t)), before) << c.text;
  }
  // Nothing half-done stays open: the next list commits normally.
  // Even the ids that rolled-back inserts drew are given again.
  ASSERT_TRUE(update(core, t, {ok_edit, "SELECT 1 WHERE 0", ok_insert}).ok);
  // Ordered by ordinal, the insert at 1.5 sits between rows 1 and 2 and takes id 3, the next after
  // the two blank rows.
  EXPECT_EQ(console(core, "SELECT id, col_1 FROM " + q(t) + " ORDER BY ordinal").dump(),
            R"([["1","edited"],["3","new"],["2",""]])");
  // An empty list succeeds.
  EXPECT_TRUE(update(core, t, {}).ok);
}

TEST(SheetUpdate, NestsInsideATransactionTheConsoleLeftOpen) {
  Core core;
  std::string t = blank_sheet(core, 1, 1);
  // Opens a transaction that the lists below run inside.
  console(core, "BEGIN");
  console(core, "UPDATE " + q(t) + " SET col_1 = 'console'");
  // The failing list undoes only its own edit; the console's uncommitted edit stays.
  EXPECT_FALSE(update(core, t, {"UPDATE " + q(t) + " SET col_1 = 'list'", "nonsense"}).ok);
  EXPECT_EQ(console(core, "SELECT col_1 FROM " + q(t)).dump(), R"([["console"]])");
  ASSERT_TRUE(update(core, t, {"UPDATE " + q(t) + " SET col_1 = 'list'"}).ok);
  // Rolling back the console's transaction also discards the list that succeeded inside it, so the
  // blank value returns.
  console(core, "ROLLBACK");
  EXPECT_EQ(console(core, "SELECT col_1 FROM " + q(t)).dump(), R"([[""]])");
  // No element may end the transaction it runs in.
  console(core, "BEGIN");
  // A COMMIT element is refused and the list's edit undone.
  EXPECT_FALSE(update(core, t, {"UPDATE " + q(t) + " SET col_1 = 'kept'", "COMMIT"}).ok);
  EXPECT_EQ(console(core, "SELECT col_1 FROM " + q(t)).dump(), R"([[""]])");
  // The console's transaction was left open by the refused list, so this COMMIT succeeds and
  // answers no rows.
  EXPECT_EQ(console(core, "COMMIT"), Json::array());
}

TEST(SheetRemoveAndRename, DropRenameAndTheirRefusals) {
  Core core;
  std::string a = blank_sheet(core, 1, 1);
  std::string b = blank_sheet(core, 1, 2);
  // Renaming onto an existing sheet fails with SQLite's text naming the taken name.
  EXPECT_EQ(core.err("invoke_table_name_change", "{\"old\":\"" + a + "\",\"new\":\"" + b + "\"}"),
            "there is already another table or index with this name: " + b);
  // Names compare without regard to case; an index name is taken too.
  std::string upper = b;
  // The cast to unsigned char keeps toupper defined for bytes above 127.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(
      core.call("invoke_table_name_change", "{\"old\":\"" + a + "\",\"new\":\"" + upper + "\"}")
          .ok);
  // b_index is a name already taken by an index made with sheet b.
  EXPECT_FALSE(
      core.call("invoke_table_name_change", "{\"old\":\"" + a + "\",\"new\":\"" + b + "_index\"}")
          .ok);
  // After the refused renames, both sheets still hold their rows.
  EXPECT_EQ(
      console(core, "SELECT count(*) FROM " + q(a) + " UNION ALL SELECT count(*) FROM " + q(b))
          .dump(),
      R"([["1"],["2"]])");

  // The JSON escapes give the new name a double quote on each side of sheet, and the SQL below
  // doubles each of those quotes to name the table.
  ASSERT_TRUE(
      core.ok("invoke_table_name_change", "{\"old\":\"" + a + "\",\"new\":\"my \\\"sheet\\\"\"}")
          .is_null());
  EXPECT_EQ(console(core, "SELECT count(*) FROM \"my \"\"sheet\"\"\"").dump(), R"([["1"]])");
  // The indexes keep the names they were made with.
  EXPECT_EQ(
      console(core,
              "SELECT name FROM sqlite_schema WHERE tbl_name = 'my \"sheet\"' AND "
              "type = 'index' ORDER BY name")
          .dump(),
      "[[\"" + a + "_deleted_at_index\"],[\"" + a + "_index\"],[\"" + a + "_ordinal_index\"]]");

  EXPECT_TRUE(core.ok("invoke_remove", R"({"table":"my \"sheet\""})").is_null());
  // Removing the same sheet a second time also succeeds.
  EXPECT_TRUE(core.ok("invoke_remove", R"({"table":"my \"sheet\""})").is_null());
  EXPECT_EQ(core.err("invoke_table_name_change", R"({"old":"gone","new":"x"})"),
            "no such table: gone");
  // Once the renamed sheet is dropped, nothing named after the old sheet remains, its indexes
  // included.
  EXPECT_EQ(console(core, "SELECT count(*) FROM sqlite_schema WHERE name LIKE '" + a + "%'").dump(),
            R"([["0"]])");
}

// Checks how console values become text: NULL as empty, reals without exponent or trailing .0,
// overflowing reals as inf, blobs as lists of byte values, and invalid UTF-8 replaced rather than
// refused.
TEST(SheetConsole, ValueTexts) {
  Core core;
  struct Case {
    const char* sql;
    const char* row;  // the one row's JSON
  } cases[] = {
      {"SELECT 1, NULL, 2.5, 'a', x'0102'", R"(["1","","2.5","a","[1, 2]"])"},
      {"SELECT -9223372036854775808, 1.0, -2.5, 1e20, 1e-7",
       R"(["-9223372036854775808","1","-2.5","100000000000000000000","0.0000001"])"},
      {"SELECT 9e999, -9e999, 0.1 + 0.2, 123456789.125, x''",
       R"(["inf","-inf","0.30000000000000004","123456789.125","[]"])"},
      {"SELECT CAST(x'61ff62' AS TEXT), CAST(x'e282' AS TEXT), CAST(x'c3a9' AS TEXT), x'ff00'",
       "[\"a\xEF\xBF\xBD"
       "b\",\"\xEF\xBF\xBD\",\"\xC3\xA9\",\"[255, 0]\"]"},
  };
  for (const auto& c : cases) {
    Json rows = console(core, c.sql);
    ASSERT_TRUE(rows.is_array()) << c.sql << ": " << rows;
    ASSERT_EQ(rows.size(), 1u) << c.sql;
    EXPECT_EQ(rows[0].dump(), c.row) << c.sql;
  }
}

TEST(SheetConsole, StatementsAndTheirFailures) {
  Core core;
  std::string t = blank_sheet(core, 1, 3);
  // A statement that returns no rows answers an empty array.
  EXPECT_EQ(console(core, "UPDATE " + q(t) + " SET col_1 = 'u' WHERE id > 1").dump(), "[]");
  EXPECT_EQ(console(core, "SELECT col_1 FROM " + q(t) + " ORDER BY id").dump(),
            R"([[""],["u"],["u"]])");
  struct Case {
    std::string sql;
    std::string text;
  } cases[] = {
      {"UPDATE " + q(t) + " SET col_1 = 'v'; SELECT 1", "Multiple statements provided"},
      {"SELECT 1; SELEC 2", "near \"SELEC\": syntax error in  SELEC 2 at offset 1"},
      {"SELECT :a", "Wrong number of parameters passed to query. Got 0, needed 1"},
      {"   ", "bad parameter or other API misuse"},
      {"SELECT * FROM nope", "no such table: nope"},
      {"SELECT nope FROM sqlite_schema",
       "no such column: nope in SELECT nope FROM sqlite_schema at offset 7"},
      {"SELECT abs(-9223372036854775808)", "integer overflow"},
  };
  // Each failure answers a JSON string in place of rows, with the text shown for its case.
  for (const auto& c : cases) EXPECT_EQ(console(core, c.sql), Json(c.text)) << c.sql;
  // The multi-statement case ran neither statement, so no row holds 'v'.
  EXPECT_EQ(console(core, "SELECT count(*) FROM " + q(t) + " WHERE col_1 = 'v'").dump(),
            R"([["0"]])");
}

TEST(SheetCommands, AnswerTheirLockTextsOnceTheLockIsBroken) {
  Core core;
  std::string t = blank_sheet(core, 1, 1);
  // The task throws inside the store lock. Its exception text comes back as the error, and the
  // lock is left broken for the commands below.
  auto broke = with_store(core.state.db.connection,
                          [](LockedStore&) -> Status { throw std::runtime_error("boom"); });
  ASSERT_EQ(broke.error(), "boom");
  const std::string poisoned = "poisoned lock: another task failed inside";
  struct Case {
    const char* command;
    std::string args;
    std::string text;
  } cases[] = {
      {"invoke_info", "{\"table\":\"" + t + "\"}", "Failed to lock connection"},
      {"invoke_select",
       "{\"table\":\"" + t +
           "\",\"columns\":[\"col_1\"],\"offset\":0,\"limit\":0,\"order\":{},\"filters\":[]}",
       "Failed to lock connection"},
      {"invoke_update", "{\"table\":\"" + t + "\",\"list\":[]}", poisoned},
      {"invoke_remove", "{\"table\":\"" + t + "\"}", poisoned},
      {"invoke_table_name_change", "{\"old\":\"" + t + "\",\"new\":\"x\"}", poisoned},
      {"invoke_query_console", R"({"query":"SELECT 1"})", poisoned},
  };
  // invoke_info and invoke_select answer "Failed to lock connection"; the other commands answer
  // the poisoned-lock text.
  for (const auto& c : cases) EXPECT_EQ(core.err(c.command, c.args), c.text) << c.command;
}

}  // namespace
}  // namespace orvel
