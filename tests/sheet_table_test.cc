/*
 * Checks that create_sheet_table gives a new table exactly the columns id, ordinal and deleted_at
 * and three indexes named after the table, even when the name holds a double quote, and that a
 * second create of the same name fails with SQLite's own text. The names helper reads schema rows
 * through the store lock.
 */
#include <gtest/gtest.h>

#include "invoke/sheet_table.h"
#include "base/sql_text.h"
#include "test_support.h"

namespace orvel {
namespace {

// Runs `sql` while holding the store and collects the first column of each row as text.
std::vector<std::string> names(const DbManager& db, const std::string& sql) {
  auto r = with_store(db.connection, [&](LockedStore& s) -> Result<std::vector<std::string>> {
    auto stmt = prepare_single(s.db, sql);
    if (!stmt) return std::move(stmt).take_error();
    std::vector<std::string> out;
    while (sqlite3_step(stmt->get()) == SQLITE_ROW)
      out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt->get(), 0)));
    return out;
  });
  // On failure the error text becomes the only element, so a failed query shows up in the
  // EXPECT_EQ mismatch instead of as an empty list.
  return r.ok() ? r.value() : std::vector<std::string>{r.error()};
}

TEST(SheetTable, HasItsFixedColumnsAndThreeIndexes) {
  testing::Core core;
  EXPECT_EQ(std::string(kSheetPragmas).size(), 83u);
  ASSERT_TRUE(create_sheet_table(core.state.db.connection, "Tab\"c").ok());
  EXPECT_EQ(names(core.state.db, R"(SELECT name FROM pragma_table_info('Tab"c'))"),
            (std::vector<std::string>{"id", "ordinal", "deleted_at"}));
  EXPECT_EQ(names(core.state.db, "SELECT name FROM sqlite_schema WHERE type='index' ORDER BY name"),
            (std::vector<std::string>{"Tab\"c_deleted_at_index", "Tab\"c_index",
                                      "Tab\"c_ordinal_index"}));
  // The same name again fails at CREATE TABLE with SQLite's text; the first table stays.
  auto again = create_sheet_table(core.state.db.connection, "Tab\"c");
  // The quote is doubled in the quoted identifier, and offset 13 is the length of "CREATE TABLE ",
  // where the table name begins.
  EXPECT_EQ(again.error(),
            "table \"Tab\"\"c\" already exists in CREATE TABLE \"Tab\"\"c\" (id INTEGER PRIMARY "
            "KEY AUTOINCREMENT, ordinal REAL, deleted_at INTEGER DEFAULT NULL); at offset 13");
}

}  // namespace
}  // namespace orvel
