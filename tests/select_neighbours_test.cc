// The stored ordinal of each answered row and of its display-order neighbours, which the page
// uses to place rows it inserts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "test_support.h"

namespace orvel {
namespace {

using testing::Core;

constexpr const char* kSheetId = "INTEGER PRIMARY KEY AUTOINCREMENT";

// A sheet of one column whose rows are given as (ordinal, text, deleted) by SQL, with ids 1, 2,
// ... in the list's order. `id` declares the id column; one that is not the rowid gets the
// rowid's value.
std::string make_sheet(Core& core, const std::string& rows, const std::string& id = kSheetId) {
  auto run = [&](const std::string& sql) {
    core.ok("invoke_query_console", Json{{"query", sql}}.dump());
  };
  run("CREATE TABLE \"S\" (id " + id +
      ", ordinal REAL, deleted_at INTEGER DEFAULT NULL, col_1 TEXT, col_1_real REAL, col_1_date "
      "INTEGER)");
  run("INSERT INTO \"S\" (ordinal, col_1, deleted_at) VALUES " + rows);
  if (id != kSheetId) run("UPDATE \"S\" SET id = rowid");
  return "S";
}

Json select(Core& core, const std::string& extra, int offset = 0) {
  return core.ok("invoke_select", R"({"table":"S","columns":["col_1"],"limit":100,"offset":)" +
                                      std::to_string(offset) + extra + "}");
}

// The same answers whether the ids are the rowid or, as the console may make a table, a key of
// their own.
TEST(SelectNeighbours, FollowDisplayOrderWhateverTheSortFiltersAndDeletions) {
  for (const char* id : {kSheetId, "INT PRIMARY KEY"}) {
    SCOPED_TRACE(id);
    Core core;
    // Display order: a(1) b(2.5) [deleted 3] c(4) d(4, later id) e(10).
    make_sheet(core, "(4,'c',NULL),(1,'a',NULL),(3,'x',7),(2.5,'b',NULL),(10,'e',NULL),(4,'d',NULL)",
               id);

    Json plain = select(core, R"(,"order":{},"filters":[])");
    EXPECT_EQ(plain["data"], Json::parse(R"([["a"],["b"],["c"],["d"],["e"]])"));
    EXPECT_EQ(plain["ids"], Json::parse("[2,4,1,6,5]"));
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

// The neighbour keys as one search per row finds them, through the console.
Json searched_neighbours(Core& core, const Json& page) {
  Json before = Json::array(), after = Json::array();
  for (std::size_t i = 0; i < page["ids"].size(); ++i) {
    const Json& stored = page["stored"][i];
    if (stored.is_null()) {
      before.push_back(nullptr);
      after.push_back(nullptr);
      continue;
    }
    std::string o = stored.dump(), id = page["ids"][i].dump();
    auto one = [&](const std::string& sql) {
      Json rows = core.ok("invoke_query_console", Json{{"query", sql}}.dump());
      if (rows.empty() || rows[0][0] == "") return Json(nullptr);
      return Json(std::stod(rows[0][0].get<std::string>()));
    };
    // Only a number is a key: a text or blob neighbour answers as null.
    const std::string key =
        "SELECT CASE WHEN typeof(ordinal) IN ('integer', 'real') THEN CAST(ordinal AS REAL) END";
    before.push_back(one(key + " FROM \"S\" WHERE deleted_at IS NULL AND ordinal <= " + o +
                         " AND NOT (ordinal = " + o + " AND id >= " + id +
                         ") ORDER BY ordinal DESC, id DESC LIMIT 1"));
    after.push_back(one(key + " FROM \"S\" WHERE deleted_at IS NULL AND ordinal >= " + o +
                        " AND NOT (ordinal = " + o + " AND id <= " + id +
                        ") ORDER BY ordinal ASC, id ASC LIMIT 1"));
  }
  return Json::array({before, after});
}

TEST(SelectNeighbours, EqualOrdinalsNullsAndNoIndexAnswerAsOneSearchPerRow) {
  Core core;
  // Mostly one ordinal, a few below and above it, NULL ordinals first, deleted rows among them.
  std::string rows;
  for (int i = 1; i <= 60; ++i) {
    std::string ordinal = i % 13 == 0 ? "NULL" : i % 7 == 0 ? std::to_string(i) : "3";
    if (i % 17 == 0) ordinal = "-1.25";
    rows += std::string(i > 1 ? "," : "") + "(" + ordinal + ",'r" + std::to_string(i % 9) + "'," +
            (i % 11 == 0 ? "5" : "NULL") + ")";
  }
  make_sheet(core, rows);
  const std::string reads[] = {
      R"(,"order":{},"filters":[])",
      R"(,"order":{"col_1":"desc"},"filters":[])",
      R"(,"order":{},"filters":[{"column":"col_1","operator":"LIKE","value":"'r1%'"}])",
  };
  auto check = [&](const std::string& what) {
    for (const auto& extra : reads) {
      for (int offset : {0, 20}) {
        Json kept = select(core, extra, offset);
        core.ok("invoke_query_console", R"({"query":"BEGIN"})");
        Json plain = select(core, extra, offset);
        core.ok("invoke_query_console", R"({"query":"ROLLBACK"})");
        Json want = searched_neighbours(core, kept);
        EXPECT_EQ(kept["before"], want[0]) << what << extra << offset;
        EXPECT_EQ(kept["after"], want[1]) << what << extra << offset;
        EXPECT_EQ(plain, kept) << what << extra << offset;
      }
    }
  };
  check("no index");
  // Some answers written out, since the searches above share their SQL with the core's: NULL
  // ordinals first (no keys), the three -1.25s, the 3s, and last the multiples of 7.
  auto at = [](const Json& list, std::initializer_list<int> indexes) {
    Json out = Json::array();
    for (int i : indexes) out.push_back(list.at(static_cast<std::size_t>(i)));
    return out.dump();
  };
  Json whole = select(core, reads[0]);
  const auto picked = {0, 4, 5, 6, 7, 8, 52, 53, 54};
  EXPECT_EQ(whole["ids"].size(), 55u);
  EXPECT_EQ(at(whole["ids"], picked), "[13,17,34,51,1,2,42,49,56]");
  EXPECT_EQ(at(whole["stored"], picked), "[null,-1.25,-1.25,-1.25,3.0,3.0,42.0,49.0,56.0]");
  EXPECT_EQ(at(whole["before"], picked), "[null,null,-1.25,-1.25,-1.25,3.0,35.0,42.0,49.0]");
  EXPECT_EQ(at(whole["after"], picked), "[null,-1.25,-1.25,3.0,3.0,3.0,49.0,56.0,null]");
  Json filtered = select(core, reads[2]);
  EXPECT_EQ(filtered["ids"].dump(), "[1,10,19,37,46,28]");
  EXPECT_EQ(filtered["before"].dump(), "[-1.25,3.0,3.0,3.0,3.0,21.0]");
  EXPECT_EQ(filtered["after"].dump(), "[3.0,3.0,3.0,3.0,3.0,35.0]");
  auto run = [&](const std::string& sql) {
    core.ok("invoke_query_console", Json{{"query", sql}}.dump());
  };
  run("CREATE INDEX \"S_ordinal_index\" ON \"S\" (ordinal)");
  check("ordinal index");
  // An ordinal that is no number: ranked by SQLite's order, searched by its own comparisons.
  run("UPDATE \"S\" SET ordinal = 'x' WHERE id = 5");
  check("a text ordinal");
}

// Console SQL can store an ordinal that is no number; it sorts after every number, and a key
// read from it as a number (0) would put a row inserted beside it among the first rows.
TEST(SelectNeighbours, AnOrdinalThatIsNoNumberIsAnEnd) {
  testing::TempDir dir;
  const std::string file = dir.file("abc.csv");
  { std::ofstream(file, std::ios::binary) << "a\nb\nc\n"; }
  Core core;
  Json table = core.ok("invoke_open", Json{{"file", file}}.dump());
  ASSERT_TRUE(core.log.wait_for("emit-open", &table));
  const std::string t = table.get<std::string>();
  const std::string quoted = "\"" + t + "\"";
  auto run = [&](const std::string& sql) {
    core.ok("invoke_query_console", Json{{"query", sql}}.dump());
  };
  run("INSERT INTO " + quoted + " (ordinal, col_1) VALUES ('abc', 'x')");
  run("INSERT INTO " + quoted + " (ordinal, col_1) VALUES (X'00', 'y')");
  const std::string page =
      Json{{"table", t}, {"columns", {"col_1"}}, {"limit", 100}, {"offset", 0},
           {"order", Json::object()}, {"filters", Json::array()}}
          .dump();
  // Ranked from the page cache, and searched inside a transaction, which keeps no cache.
  for (bool in_transaction : {false, true}) {
    if (in_transaction) run("BEGIN");
    Json got = core.ok("invoke_select", page);
    if (in_transaction) run("ROLLBACK");
    EXPECT_EQ(got["data"], Json::parse(R"([["a"],["b"],["c"],["x"],["y"]])")) << in_transaction;
    EXPECT_EQ(got["stored"], Json::parse("[1.0,2.0,3.0,null,null]")) << in_transaction;
    EXPECT_EQ(got["before"], Json::parse("[null,1.0,2.0,null,null]")) << in_transaction;
    EXPECT_EQ(got["after"], Json::parse("[2.0,3.0,null,null,null]")) << in_transaction;
  }
  EXPECT_EQ(core.ok("invoke_info", Json{{"table", t}}.dump())["total"], 5);
}

}  // namespace
}  // namespace orvel
