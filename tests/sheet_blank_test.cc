/*
 * Checks what creating a blank sheet builds: three fixed columns (id, ordinal, deleted_at), then a
 * text, real and date column for each requested column, and one inserted row per requested record,
 * whose ordinal equals its id and whose text columns are empty. Each test uses a fresh Core and
 * reads results back through console SQL. Events are counted from the core's log after waiting for
 * worker threads. Limits are tested at their edges: the widest sheet built, one column more, and
 * an insert one byte over the SQL length limit.
 */
#include <gtest/gtest.h>

#include "sheet_support.h"

namespace orvel {
namespace {

using testing::blank_sheet;
using testing::console;
using testing::Core;

// Double-quotes a sheet name so the test's SQL can use it as an identifier.
std::string q(const std::string& t) { return "\"" + t + "\""; }

// Answers one row with one cell that holds every column as name:type, joined by spaces in table
// order, so a whole schema compares as one string.
Json column_list(Core& core, const std::string& t) {
  return console(
      core, "SELECT group_concat(name || ':' || type, ' ') FROM pragma_table_info('" + t + "')");
}

size_t count_events(Core& core, const std::string& name) {
  size_t n = 0;
  // The bool from the comparison adds 0 or 1 for each logged event.
  for (const auto& e : core.log.snapshot()) n += e.name == name;
  return n;
}

TEST(BlankSheet, MakesColumnsWithShadowsAndEmptyRows) {
  Core core;
  std::string t = blank_sheet(core, 3, 2);
  EXPECT_EQ(column_list(core, t)[0][0],
            "id:INTEGER ordinal:REAL deleted_at:INTEGER col_1:TEXT col_1_real:REAL "
            "col_1_date:INTEGER col_2:TEXT col_2_real:REAL col_2_date:INTEGER col_3:TEXT "
            "col_3_real:REAL col_3_date:INTEGER");
  // Text columns start as the empty string, while the shadow columns and deleted_at stay NULL.
  EXPECT_EQ(console(core,
                    "SELECT id, typeof(ordinal), ordinal, quote(col_1), quote(col_3), "
                    "quote(col_2_real), quote(col_3_date), quote(deleted_at) FROM " +
                        q(t) + " ORDER BY id")
                .dump(),
            R"([["1","real","1","''","''","NULL","NULL","NULL"],)"
            R"(["2","real","2","''","''","NULL","NULL","NULL"]])");
  // No index on the shadow columns, only the three of every sheet.
  EXPECT_EQ(
      console(core,
              "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND tbl_name = '" + t + "'")
          .dump(),
      R"([["3"]])");
  // Waits for workers so the open event is logged before it is counted; exactly one is expected.
  testing::wait_for_workers();
  EXPECT_EQ(count_events(core, kEventOpen), 1u);
}

TEST(BlankSheet, ZeroColumnsOrZeroRows) {
  Core core;
  std::string rows_only = blank_sheet(core, 0, 3);
  // With no requested columns only the fixed ones exist, yet rows still get ordinals 1.0 to 3.0.
  EXPECT_EQ(column_list(core, rows_only)[0][0], "id:INTEGER ordinal:REAL deleted_at:INTEGER");
  EXPECT_EQ(console(core, "SELECT group_concat(ordinal, ',') FROM " + q(rows_only)).dump(),
            R"([["1.0,2.0,3.0"]])");
  std::string columns_only = blank_sheet(core, 2, 0);
  EXPECT_EQ(console(core, "SELECT count(*) FROM " + q(columns_only)).dump(), R"([["0"]])");
  std::string bare = blank_sheet(core, 0, 0);
  EXPECT_EQ(console(core, "SELECT count(*) FROM " + q(bare)).dump(), R"([["0"]])");
  // invoke_info lists the data columns without their shadows and counts zero live rows.
  EXPECT_EQ(core.call("invoke_info", "{\"table\":\"" + columns_only + "\"}").text,
            R"({"total":0,"columns":["col_1","col_2"]})");
}

TEST(BlankSheet, StopsAtTheColumnLimitWithoutRowsAndTellsThePage) {
  Core core;
  std::string widest = blank_sheet(core, 665, 1);
  // 665 × 3 + 3 fixed = 1998 columns.
  EXPECT_EQ(console(core, "SELECT count(*) FROM pragma_table_info('" + widest + "')").dump(),
            R"([["1998"]])");

  // 666 columns would need 2001. The command still returns the table name, and the failure arrives
  // afterwards as an error event.
  Json t = core.ok("invoke_create_sheet", R"({"column":666,"record":5})");
  ASSERT_TRUE(core.log.wait_for(kEventError));
  testing::wait_for_workers();
  std::string table = t.get<std::string>();
  Json expected = {{"kind", "create"},
                   {"table", table},
                   {"file", nullptr},
                   {"message", "too many columns on sqlite_altertab_" + table}};
  for (const auto& e : core.log.snapshot()) {
    if (e.name == kEventError) {
      EXPECT_EQ(e.payload, expected);
    } else if (e.name == kEventOpen) {
      EXPECT_NE(e.payload, t);
    }
  }
  // Columns added before the failure stay: col_666 and col_666_real exist, col_666_date does not,
  // and no rows were inserted.
  EXPECT_EQ(console(core, "SELECT count(*), max(name) FROM pragma_table_info('" + table +
                              "') WHERE name LIKE 'col_666%'")
                .dump(),
            R"([["2","col_666_real"]])");
  EXPECT_EQ(console(core, "SELECT count(*) FROM " + q(table)).dump(), R"([["0"]])");
}

TEST(BlankSheet, AnInsertTooLongStoresNoRow) {
  Core core;
  // Sets SQLite's maximum statement length on the core's own connection while holding the store
  // lock.
  auto set_limit = [&](int bytes) {
    ASSERT_TRUE(with_store(core.state.db.connection, [&](LockedStore& s) -> Status {
                  sqlite3_limit(s.db, SQLITE_LIMIT_SQL_LENGTH, bytes);
                  return ok_status();
                }).ok());
  };
  // 1 column × 99 rows: 50 bytes up to VALUES, 9 × 1 + 90 × 2 digits, 99 × 13 bytes of
  // "(.000000, '')" and 98 × 2 of ", ": 1,722 bytes. A lower limit stands in for SQLite's
  // 1,000,000,000 bytes.
  set_limit(1722);
  std::string fits = blank_sheet(core, 1, 99);
  EXPECT_EQ(console(core, "SELECT count(*) FROM " + q(fits)).dump(), R"([["99"]])");
  // One byte under the computed length, the same insert fails. The table already exists, so it
  // stays empty, and the last event carries SQLite's message.
  set_limit(1721);
  Json t = core.ok("invoke_create_sheet", R"({"column":1,"record":99})");
  ASSERT_TRUE(core.log.wait_for(kEventError));
  testing::wait_for_workers();
  auto events = core.log.snapshot();
  EXPECT_EQ(events.back().payload["message"], "statement too long");
  EXPECT_EQ(console(core, "SELECT count(*) FROM " + q(t.get<std::string>())).dump(), R"([["0"]])");
}

}  // namespace
}  // namespace orvel
