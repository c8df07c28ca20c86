// The stored ordinal of each answered row and of its display-order neighbours, which the page
// uses to place rows it inserts.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace orvel {
namespace {

using testing::Core;

// A sheet of one column whose rows are given as (ordinal, text, deleted) by SQL.
std::string make_sheet(Core& core, const std::string& rows) {
  core.ok(
      "invoke_query_console",
      R"j({"query":"CREATE TABLE \"S\" (id INTEGER PRIMARY KEY AUTOINCREMENT, ordinal REAL, deleted_at INTEGER DEFAULT NULL, col_1 TEXT, col_1_real REAL, col_1_date INTEGER)"})j");
  core.ok("invoke_query_console",
          std::string(R"({"query":"INSERT INTO \"S\" (ordinal, col_1, deleted_at) VALUES )") +
              rows + "\"}");
  return "S";
}

Json select(Core& core, const std::string& extra, int offset = 0) {
  return core.ok("invoke_select", R"({"table":"S","columns":["col_1"],"limit":100,"offset":)" +
                                      std::to_string(offset) + extra + "}");
}

TEST(SelectNeighbours, FollowDisplayOrderWhateverTheSortFiltersAndDeletions) {
  Core core;
  // Display order: a(1) b(2.5) [deleted 3] c(4) d(4, later id) e(10).
  make_sheet(core, "(4,'c',NULL),(1,'a',NULL),(3,'x',7),(2.5,'b',NULL),(10,'e',NULL),(4,'d',NULL)");

  Json plain = select(core, R"(,"order":{},"filters":[])");
  EXPECT_EQ(plain["data"], Json::parse(R"([["a"],["b"],["c"],["d"],["e"]])"));
  EXPECT_EQ(plain["ordinals"], Json::parse("[1,2,3,4,5]"));
  EXPECT_EQ(plain["stored"], Json::parse("[1.0,2.5,4.0,4.0,10.0]"));
  EXPECT_EQ(plain["before"], Json::parse("[null,1.0,2.5,4.0,4.0]"));
  EXPECT_EQ(plain["after"], Json::parse("[2.5,4.0,4.0,10.0,null]"));

  // Sorted by text descending and filtered: neighbours still come from the display order.
  Json sorted = select(
      core,
      R"(,"order":{"col_1":"desc"},"filters":[{"column":"col_1","operator":"<>","value":"'d'"}])");
  EXPECT_EQ(sorted["data"], Json::parse(R"([["e"],["c"],["b"],["a"]])"));
  EXPECT_EQ(sorted["stored"], Json::parse("[10.0,4.0,2.5,1.0]"));
  EXPECT_EQ(sorted["before"], Json::parse("[4.0,2.5,1.0,null]"));
  EXPECT_EQ(sorted["after"], Json::parse("[null,4.0,4.0,2.5]"));
}

TEST(SelectNeighbours, KeepTheFourKeysFirstAndAnswerEmptyPages) {
  Core core;
  make_sheet(core, "(1,'a',NULL)");
  Json page = select(core, R"(,"order":{},"filters":[])", 5);
  std::vector<std::string> keys;
  for (auto it = page.begin(); it != page.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"total", "data", "ids", "ordinals", "stored", "before",
                                            "after"}));
  EXPECT_EQ(page["stored"], Json::array());
  EXPECT_EQ(page["total"], 1);
}

}  // namespace
}  // namespace orvel
