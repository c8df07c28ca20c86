#include <gtest/gtest.h>
#include <sqlite3.h>

#include "base/sql_text.h"
#include "sheet_support.h"

namespace orvel {
namespace {

using testing::blank_sheet;
using testing::console;
using testing::Core;
using testing::select;
using testing::update;

// Five rows, ordinals 1..5, col_1 "r1".."r5", col_2 "x" on even rows, col_2_real = 10 - id.
std::string five_rows(Core& core) {
  std::string t = blank_sheet(core, 2, 5);
  EXPECT_TRUE(update(core, t,
                     {"UPDATE \"" + t + "\" SET col_1 = 'r' || id, col_2_real = 10 - id",
                      "UPDATE \"" + t + "\" SET col_2 = 'x' WHERE id % 2 = 0"})
                  .ok);
  return t;
}

Json page(Core& core, const std::string& t, const std::string& rest) {
  Reply r = select(core, t, rest);
  EXPECT_TRUE(r.ok) << rest << ": " << r.text;
  if (!r.ok) return Json();
  // The display-order neighbours have tests of their own; these read the four page keys.
  Json j = parse_json(r.text).value();
  for (const char* key : {"stored", "before", "after"}) j.erase(key);
  return j;
}

TEST(SheetInfo, ListsDataColumnsByTheNameRuleAndCountsLiveRows) {
  Core core;
  std::string t = five_rows(core);
  EXPECT_EQ(core.call("invoke_info", "{\"table\":\"" + t + "\"}").text,
            R"({"total":5,"columns":["col_1","col_2"]})");
  // (A column "Id" can't stand beside "id": SQLite's names ignore case.)
  for (const char* column : {"identity", "note", "x_date", "ordinals", "a_real_b"})
    console(core, "ALTER TABLE \"" + t + "\" ADD COLUMN \"" + column + "\" TEXT");
  ASSERT_TRUE(update(core, t, {"UPDATE \"" + t + "\" SET deleted_at = 1 WHERE id = 2"}).ok);
  EXPECT_EQ(core.call("invoke_info", "{\"table\":\"" + t + "\"}").text,
            R"({"total":4,"columns":["col_1","col_2","note","a_real_b"]})");
}

TEST(SheetInfo, MissingTableFailsAtTheCount) {
  Core core;
  EXPECT_EQ(core.err("invoke_info", R"({"table":"Tnone"})"), "no such table: Tnone");
  EXPECT_EQ(
      core.err("invoke_select",
               R"({"table":"Tnone","columns":[],"offset":0,"limit":0,"order":{},"filters":[]})"),
      core.err("invoke_info", R"({"table":"Tnone"})"));
}

TEST(SheetSelect, RefusesItemsThatBreakTheRulesNamingThem) {
  Core core;
  std::string t = five_rows(core);
  struct Case {
    const char* rest;
    const char* text;  // nullptr: accepted
  } cases[] = {
      {R"("columns":["col_9"],"order":{},"filters":[])", "unknown column \"col_9\" in columns"},
      {R"("columns":["COL_1"],"order":{},"filters":[])", "unknown column \"COL_1\" in columns"},
      {R"("columns":["col_1"],"order":{},"filters":[["nope","=","1"]])",
       "unknown filter column \"nope\""},
      {R"("columns":["col_1"],"order":{},"filters":[["col_1","!=","1"]])",
       "unsupported filter operator \"!=\" for column \"col_1\": expected =, <>, LIKE, < or >"},
      {R"("columns":["col_1"],"order":{},"filters":[["col_1","like","'a'"]])",
       "unsupported filter operator \"like\" for column \"col_1\": expected =, <>, LIKE, < or >"},
      {R"("columns":["col_1"],"order":{},"filters":[["col_1","=","abc"]])",
       "invalid filter value \"abc\" for column \"col_1\": expected one SQL literal"},
      {R"("columns":["col_1"],"order":{"col_1":"ASC"},"filters":[])",
       "invalid sort direction \"ASC\" for key \"col_1\": expected \"asc\" or \"desc\""},
      {R"("columns":["col_1"],"order":{"col_7":"asc"},"filters":[])", "unknown sort key \"col_7\""},
      // The first broken item decides: columns before filters before order.
      {R"("columns":["zz"],"order":{"yy":"asc"},"filters":[["xx","=","1"]])",
       "unknown column \"zz\" in columns"},
      {R"("columns":["col_1"],"order":{"yy":"up"},"filters":[["col_1","=","x"]])",
       "invalid filter value \"x\" for column \"col_1\": expected one SQL literal"},
      // Fixed and shadow columns are columns of the sheet too.
      {R"("columns":["col_1"],"order":{"col_2_real":"desc"},"filters":[["deleted_at","=","NULL"]])",
       nullptr},
  };
  for (const auto& c : cases) {
    Reply r = select(core, t, std::string(R"("offset":0,"limit":0,)") + c.rest);
    if (c.text == nullptr) {
      EXPECT_TRUE(r.ok) << c.rest << ": " << r.text;
    } else {
      EXPECT_FALSE(r.ok) << c.rest;
      EXPECT_EQ(r.text, c.text) << c.rest;
    }
  }
}

TEST(SheetSelect, FilterValuesMustBeOneLiteral) {
  Core core;
  std::string t = five_rows(core);
  struct Case {
    const char* value;
    bool accepted;
  } cases[] = {
      {"'it''s'", true},     {"''", true},     {"'a'b'", false},  {"'a", false},
      {"'a' OR 1=1", false}, {"NULL", true},   {"null", false},   {"12", true},
      {"-1.5e-3", true},     {"1E+2", true},   {"1.", false},     {".5", false},
      {"+1", false},         {"1e309", false}, {"-1e309", false}, {"1e-400", true},
      {"0e99999", true},     {"0x10", false},  {" 1", false},     {"1 ", false},
      {"", false},           {"1e", false},    {"'", false},      {"1;DROP", false},
  };
  for (const auto& c : cases) {
    Json filter = Json::array({"col_1", "=", c.value});
    Reply r = select(
        core, t,
        R"("columns":["col_1"],"offset":0,"limit":0,"order":{},"filters":[)" + filter.dump() + "]");
    EXPECT_EQ(r.ok, c.accepted) << c.value << ": " << r.text;
  }
}

TEST(SheetSelect, PagesFiltersAndSortsWithDisplayPositions) {
  Core core;
  std::string t = five_rows(core);
  // Without sort: ordinal order, positions follow the offset.
  EXPECT_EQ(
      page(core, t, R"("columns":["col_2","col_1"],"offset":1,"limit":2,"order":{},"filters":[])")
          .dump(),
      R"({"total":5,"data":[["x","r2"],["","r3"]],"ids":[2,3],"ordinals":[2.0,3.0]})");
  // limit 0 answers every row from the first whatever the offset; an offset past the end none.
  EXPECT_EQ(
      page(core, t, R"("columns":["col_1"],"offset":50,"limit":0,"order":{},"filters":[])")["ids"]
          .dump(),
      "[1,2,3,4,5]");
  EXPECT_EQ(
      page(core, t, R"("columns":["col_1"],"offset":9,"limit":3,"order":{},"filters":[])").dump(),
      R"({"total":5,"data":[],"ids":[],"ordinals":[]})");
  // Sorted by the number shadow: positions stay those of the display order.
  EXPECT_EQ(
      page(core, t,
           R"("columns":["col_1"],"offset":0,"limit":2,"order":{"col_2_real":"asc"},"filters":[])")
          .dump(),
      R"({"total":5,"data":[["r5"],["r4"]],"ids":[5,4],"ordinals":[5.0,4.0]})");
  // Two filters: only rows meeting both; total stays the live count.
  EXPECT_EQ(
      page(
          core, t,
          R"("columns":["col_1"],"offset":0,"limit":10,"order":{"id":"desc"},"filters":[["col_2","=","'x'"],["col_2_real",">","6"]])")
          .dump(),
      R"({"total":5,"data":[["r2"]],"ids":[2],"ordinals":[2.0]})");
}

TEST(SheetSelect, PositionsFollowOrdinalThenIdAndCloseUpAfterADeletion) {
  Core core;
  std::string t = five_rows(core);
  // Row 5 moves between 1 and 2; row 3 takes row 2's ordinal, so the tie goes by id.
  ASSERT_TRUE(update(core, t,
                     {"UPDATE \"" + t + "\" SET ordinal = 1.5 WHERE id = 5",
                      "UPDATE \"" + t + "\" SET ordinal = 2 WHERE id = 3"})
                  .ok);
  const std::string rest =
      R"("columns":["col_1"],"offset":0,"limit":5,"order":{"id":"asc"},"filters":[])";
  EXPECT_EQ(page(core, t, rest)["ordinals"].dump(), "[1.0,3.0,4.0,5.0,2.0]");
  ASSERT_TRUE(
      update(core, t, {"UPDATE \"" + t + "\" SET deleted_at = 1700000000 WHERE id = 5"}).ok);
  Json after = page(core, t, rest);
  EXPECT_EQ(after["ids"].dump(), "[1,2,3,4]");
  EXPECT_EQ(after["ordinals"].dump(), "[1.0,2.0,3.0,4.0]");
  EXPECT_EQ(after["total"], 4);
}

TEST(SheetSelect, DatabaseErrorTexts) {
  Core core;
  std::string t = five_rows(core);
  std::string q = "\"" + t + "\"";
  console(core, "UPDATE " + q + " SET col_1 = CAST(x'61ff' AS TEXT) WHERE id = 4");
  console(core, "UPDATE " + q + " SET col_1 = x'00' WHERE id = 5");
  struct Case {
    const char* rest;
    std::string text;
  } cases[] = {
      // An empty column list makes the page statement invalid: rule 1, with the statement.
      {R"("columns":[],"offset":0,"limit":0,"order":{},"filters":[])",
       "near \"FROM\": syntax error in SELECT id, ordinal,  FROM " + q +
           " WHERE deleted_at IS NULL ORDER BY ordinal at offset 21"},
      // A REAL in the second requested column: after id, ordinal and the first one.
      {R"("columns":["col_1","col_2_real"],"offset":1,"limit":3,"order":{},"filters":[])",
       "Invalid column type Real at index: 3, name: col_2_real"},
      {R"("columns":["col_1"],"offset":3,"limit":1,"order":{},"filters":[])",
       "Invalid UTF-8 text at index: 2, name: col_1"},
      {R"("columns":["col_1"],"offset":4,"limit":1,"order":{},"filters":[])",
       "Invalid column type Blob at index: 2, name: col_1"},
      // The first bad value in page order decides, here in a sorted and filtered page.
      {R"("columns":["col_1"],"offset":0,"limit":9,"order":{"col_2_real":"asc"},"filters":[["ordinal",">","1"]])",
       "Invalid column type Blob at index: 2, name: col_1"},
      // A requested fixed column is read from the first result column of that name.
      {R"("columns":["id"],"offset":0,"limit":1,"order":{},"filters":[])",
       "Invalid column type Integer at index: 0, name: id"},
  };
  for (const auto& c : cases) {
    Reply r = select(core, t, c.rest);
    EXPECT_FALSE(r.ok) << c.rest;
    EXPECT_EQ(r.text, c.text) << c.rest;
  }
  // Rows before the bad one don't matter: the page that avoids it is answered.
  EXPECT_EQ(
      page(core, t,
           R"("columns":["col_1","col_2"],"offset":0,"limit":2,"order":{},"filters":[])")["data"]
          .dump(),
      R"([["r1",""],["r2","x"]])");
}

// Outside a transaction pages may come from what earlier reads kept; inside one, only from the
// page statement and the numbering of the whole sheet. Both must answer alike.
TEST(SheetSelect, KeptWorkAnswersAsTheStatementsDo) {
  Core core;
  std::string t = five_rows(core);
  console(core, "UPDATE \"" + t + "\" SET col_1 = x'01' WHERE id = 4");
  const std::string big = "18446744073709551615", over = "9223372036854775808";
  const std::string cases[] = {
      R"("columns":["col_1"],"offset":0,"limit":2,"order":{},"filters":[])",
      R"("columns":["col_1"],"offset":2,"limit":5,"order":{},"filters":[])",
      R"("columns":["col_2"],"offset":1,"limit":2,"order":{"col_2_real":"desc"},"filters":[])",
      R"("columns":["col_2"],"offset":0,"limit":3,"order":{},"filters":[["col_2","LIKE","'x'"]])",
      R"("columns":["col_2"],"offset":0,"limit":)" + big + R"(,"order":{},"filters":[])",
      R"("columns":["col_2"],"offset":0,"limit":)" + over + R"(,"order":{},"filters":[])",
      R"("columns":["col_2"],"offset":1,"limit":9223372036854775807,"order":{},"filters":[])",
      R"("columns":["col_2"],"offset":)" + big + R"(,"limit":2,"order":{},"filters":[])",
      R"("columns":["col_2"],"offset":9223372036854775807,"limit":2,"order":{},"filters":[])",
      R"("columns":["col_2","col_1"],"offset":0,"limit":9,"order":{"id":"desc"},"filters":[])",
      R"("columns":["col_1"],"offset":0,"limit":3,"order":{"id":"asc"},"filters":[["col_1","LIKE","'r%'"]])",
  };
  for (const auto& rest : cases) {
    Reply kept = select(core, t, rest);
    Reply again = select(core, t, rest);
    console(core, "BEGIN");
    Reply plain = select(core, t, rest);
    console(core, "ROLLBACK");
    EXPECT_EQ(kept.ok, plain.ok) << rest;
    EXPECT_EQ(kept.text, plain.text) << rest;
    EXPECT_EQ(again.text, plain.text) << rest;
  }
  // Some answers written out: both ways build their SQL from the same pieces, so a fault in
  // those would answer alike in both.
  const std::pair<std::string, std::string> written[] = {
      {cases[2],
       R"({"total":5,"data":[["x"],[""]],"ids":[2,3],"ordinals":[2.0,3.0],)"
       R"("stored":[2.0,3.0],"before":[1.0,2.0],"after":[3.0,4.0]})"},
      {cases[3],
       R"({"total":5,"data":[["x"],["x"]],"ids":[2,4],"ordinals":[2.0,4.0],)"
       R"("stored":[2.0,4.0],"before":[1.0,3.0],"after":[3.0,5.0]})"},
      {cases[10],
       R"({"total":5,"data":[["r1"],["r2"],["r3"]],"ids":[1,2,3],"ordinals":[1.0,2.0,3.0],)"
       R"("stored":[1.0,2.0,3.0],"before":[null,1.0,2.0],"after":[2.0,3.0,4.0]})"},
  };
  for (const auto& [rest, want] : written) EXPECT_EQ(select(core, t, rest).text, want) << rest;
}

// Reads served from what earlier reads kept must still see every way the sheet can change.
TEST(SheetSelect, LaterReadsSeeEveryKindOfChange) {
  Core core;
  std::string t = five_rows(core);
  std::string q = "\"" + t + "\"";
  const std::string rest =
      R"("columns":["col_1"],"offset":0,"limit":3,"order":{},"filters":[["col_1","LIKE","'r%'"]])";
  auto ids = [&] { return page(core, t, rest)["ids"].dump(); };
  auto positions = [&] { return page(core, t, rest)["ordinals"].dump(); };
  ASSERT_EQ(ids(), "[1,2,3]");

  // An edit list.
  ASSERT_TRUE(update(core, t, {"UPDATE " + q + " SET col_1 = 'z' WHERE id = 2"}).ok);
  EXPECT_EQ(ids(), "[1,3,4]");
  // An edit list that changes how LIKE compares, and no row.
  const std::string upper =
      R"("columns":["col_1"],"offset":0,"limit":3,"order":{},"filters":[["col_1","LIKE","'R%'"]])";
  ASSERT_EQ(page(core, t, upper)["ids"].dump(), "[1,3,4]");
  ASSERT_TRUE(update(core, t, {"PRAGMA case_sensitive_like = 1"}).ok);
  EXPECT_EQ(page(core, t, upper)["ids"].dump(), "[]");
  ASSERT_TRUE(update(core, t, {"PRAGMA case_sensitive_like = 0"}).ok);
  EXPECT_EQ(page(core, t, upper)["ids"].dump(), "[1,3,4]");
  // A console statement, and a console transaction rolled back after a read inside it.
  console(core, "UPDATE " + q + " SET ordinal = 0 WHERE id = 4");
  EXPECT_EQ(ids(), "[4,1,3]");
  console(core, "BEGIN");
  console(core, "UPDATE " + q + " SET deleted_at = 1 WHERE id = 1");
  EXPECT_EQ(ids(), "[4,3,5]");
  console(core, "ROLLBACK");
  EXPECT_EQ(ids(), "[4,1,3]");
  EXPECT_EQ(positions(), "[1.0,2.0,4.0]");

  // A worker's statements, which tell no one: an inserted row, then a new column.
  auto worker_sql = [&](const std::string& sql) {
    auto s = with_store(core.state.db.connection,
                        [&](LockedStore& store) { return execute_batch(store.db, sql); });
    ASSERT_TRUE(s.ok()) << s.error();
  };
  worker_sql("INSERT INTO " + q + " (ordinal, col_1) VALUES (-1, 'r0')");
  EXPECT_EQ(ids(), "[6,4,1]");
  // A transaction the console left open and a worker's statement ended, after a read inside.
  console(core, "BEGIN");
  console(core, "UPDATE " + q + " SET deleted_at = 1 WHERE id = 6");
  EXPECT_EQ(ids(), "[4,1,3]");
  worker_sql("ROLLBACK");
  EXPECT_EQ(ids(), "[6,4,1]");
  worker_sql("ALTER TABLE " + q + " ADD COLUMN col_3 TEXT");
  EXPECT_TRUE(
      select(core, t, R"("columns":["col_3"],"offset":0,"limit":1,"order":{},"filters":[])").ok);

  // A rename, and another table taking the old name.
  ASSERT_TRUE(
      core.ok("invoke_table_name_change", "{\"old\":\"" + t + "\",\"new\":\"moved\"}").is_null());
  console(core, "CREATE TABLE " + q +
                    " (id INTEGER PRIMARY KEY, ordinal REAL, deleted_at INTEGER, col_1 TEXT)");
  console(core, "INSERT INTO " + q + " VALUES (9, 1, NULL, 'r9')");
  EXPECT_EQ(ids(), "[9]");
  EXPECT_EQ(positions(), "[1.0]");
  // The store moved: a new connection, the same rows.
  ASSERT_TRUE(core.ok("invoke_to_memory_base").is_null());
  EXPECT_EQ(ids(), "[9]");
  // The store on a file, which another connection writes to.
  testing::TempDir dir;
  const std::string file = dir.file("store.db");
  ASSERT_TRUE(core.ok("invoke_to_file_base", Json{{"file", file}}.dump()).is_null());
  EXPECT_EQ(ids(), "[9]");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  const std::string rewrite = "UPDATE " + q + " SET col_1 = 'z'";
  EXPECT_EQ(sqlite3_exec(other, rewrite.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(other);
  sqlite3_close(other);
  EXPECT_EQ(ids(), "[]");
  ASSERT_TRUE(core.ok("invoke_remove", "{\"table\":\"" + t + "\"}").is_null());
  EXPECT_FALSE(select(core, t, rest).ok);
}

}  // namespace
}  // namespace orvel
