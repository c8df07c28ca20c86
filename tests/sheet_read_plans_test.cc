// Pages read through what earlier reads kept, against the page statement and the numbering of
// the whole sheet read inside a transaction (where nothing kept is used): sorts with many equal
// keys, NULL keys and deleted rows, with and without a shadow index, filters, and edits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sheet_support.h"

namespace orvel {
namespace {

using testing::blank_sheet;
using testing::console;
using testing::Core;
using testing::select;
using testing::update;

// 240 rows with few distinct keys: col_1 text (NULL on every 11th row), col_1_real a number
// (NULL on every 10th) and col_2_date a date (NULL on every 4th), the last two indexed as an
// import indexes them; col_3_real all NULL and without an index. Rows 7 to 9 share an ordinal
// and every 23rd row is deleted.
std::string tied_sheet(Core& core) {
  std::string t = blank_sheet(core, 3, 240);
  std::string q = "\"" + t + "\"";
  EXPECT_TRUE(update(core, t,
                     {"UPDATE " + q +
                          " SET col_1 = CASE WHEN id % 11 = 0 THEN NULL ELSE 'k' || (id * 7 % 13) END,"
                          " col_1_real = CASE WHEN id % 10 = 0 THEN NULL ELSE (id * 7919) % 17 END,"
                          " col_2 = 'v' || id,"
                          " col_2_date = CASE WHEN id % 4 = 0 THEN NULL ELSE 1700000000 + (id % 9) * "
                          "86400 END",
                      "UPDATE " + q + " SET ordinal = 5 WHERE id BETWEEN 7 AND 9",
                      "UPDATE " + q + " SET deleted_at = 1700000000 WHERE id % 23 = 0"})
                  .ok);
  for (const char* c : {"col_1_real", "col_2_date"})
    console(core, "CREATE INDEX \"index_" + t + "_" + c + "\" ON " + q + " (\"" + c + "\")");
  return t;
}

std::vector<std::string> read_cases() {
  const char* orders[] = {
      "{}",
      R"({"col_1_real":"asc"})",
      R"({"col_1_real":"desc"})",
      R"({"col_2_date":"asc"})",
      R"({"col_2_date":"desc"})",
      R"({"col_1":"asc"})",
      R"({"col_1":"desc"})",
      R"({"col_3_real":"desc"})",
      R"({"ordinal":"desc"})",
      R"({"col_1":"desc","col_1_real":"asc"})",
  };
  const char* filters[] = {
      "[]",
      R"([["col_1","LIKE","'k1%'"]])",
      R"([["col_1_real",">","5"],["col_2_date","<>","NULL"]])",
      R"([["col_2_date","<","1700300000"]])",
  };
  const char* pages[] = {R"("offset":0,"limit":50)", R"("offset":100,"limit":70)",
                         R"("offset":200,"limit":50)"};
  std::vector<std::string> out;
  for (const char* o : orders) {
    for (const char* f : filters) {
      for (const char* p : pages)
        out.push_back(std::string(R"("columns":["col_2","col_1"],)") + p + R"(,"order":)" + o +
                      R"(,"filters":)" + f);
    }
  }
  return out;
}

// Every case answered the same, rows, ties and neighbour keys included, cold and repeated:
// once with nothing kept before each case (a console statement drops it all), once with the
// sheet's ranking kept from the cases before.
void expect_kept_reads_match_plain(Core& core, const std::string& t) {
  const std::vector<std::string> cases = read_cases();
  console(core, "BEGIN");
  std::vector<Reply> plain;
  for (const auto& rest : cases) plain.push_back(select(core, t, rest));
  console(core, "ROLLBACK");
  for (bool each_cold : {true, false}) {
    console(core, "SELECT 1");
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (each_cold) console(core, "SELECT 1");
      Reply cold = select(core, t, cases[i]);
      Reply again = select(core, t, cases[i]);
      ASSERT_TRUE(plain[i].ok) << cases[i] << ": " << plain[i].text;
      EXPECT_EQ(cold.text, plain[i].text) << cases[i] << (each_cold ? " (nothing kept)" : "");
      EXPECT_EQ(again.text, plain[i].text) << cases[i];
    }
  }
}

// One read answered as the same read inside a transaction, where nothing kept is used.
void expect_read_matches_plain(Core& core, const std::string& t, const std::string& rest) {
  console(core, "BEGIN");
  Reply plain = select(core, t, rest);
  console(core, "ROLLBACK");
  ASSERT_TRUE(plain.ok) << plain.text;
  EXPECT_EQ(select(core, t, rest).text, plain.text) << rest;
}

TEST(SheetReadPlans, KeptReadsAnswerAsTheStatementsWithTiesNullsAndDeletions) {
  Core core;
  std::string t = tied_sheet(core);
  expect_kept_reads_match_plain(core, t);
  // Some answers written out, since both ways build their SQL from the same pieces: a filtered
  // page past the ordinal shared by rows 5 and 7 to 9, and a filtered text sort.
  const struct {
    std::string rest, ids, data, ordinals;
  } written[] = {
      {R"("columns":["col_2","col_1"],"offset":5,"limit":6,"order":{},"filters":[["col_2_date","<","1700300000"]])",
       "[11,18,19,21,27,29]",
       R"([["v11",""],["v18","k9"],["v19","k3"],["v21","k4"],["v27","k7"],["v29","k8"]])",
       "[11.0,18.0,19.0,21.0,26.0,28.0]"},
      {R"("columns":["col_2","col_1"],"offset":0,"limit":6,"order":{"col_2":"desc"},"filters":[["col_1","LIKE","'k1%'"]])",
       "[98,93,9,89,87,85]",
       R"([["v98","k10"],["v93","k1"],["v9","k11"],["v89","k12"],["v87","k11"],["v85","k10"]])",
       "[94.0,89.0,8.0,86.0,84.0,82.0]"},
  };
  for (const auto& w : written) {
    Reply r = select(core, t, w.rest);
    ASSERT_TRUE(r.ok) << w.rest << ": " << r.text;
    Json page = parse_json(r.text).value();
    EXPECT_EQ(page["ids"].dump(), w.ids) << w.rest;
    EXPECT_EQ(page["data"].dump(), w.data) << w.rest;
    EXPECT_EQ(page["ordinals"].dump(), w.ordinals) << w.rest;
  }

  // After edits: keys rewritten into more ties, rows deleted and brought back, a new row.
  std::string q = "\"" + t + "\"";
  ASSERT_TRUE(update(core, t,
                     {"UPDATE " + q + " SET col_1_real = 3, col_1 = 'k3' WHERE id % 5 = 1",
                      "UPDATE " + q + " SET deleted_at = NULL WHERE id = 46",
                      // -0.0 and 0.0 are one key to SQLite.
                      "UPDATE " + q +
                          " SET col_1_real = CASE WHEN id % 2 = 0 THEN -0.0 ELSE 0.0 END"
                          " WHERE id % 7 = 3",
                      // Integers and reals in one key column: equal keys are SQLite's to tell.
                      "UPDATE " + q + " SET col_2_date = 1700086400.0 + (id % 2) / 2.0 WHERE id % 6 = 1",
                      "UPDATE " + q + " SET deleted_at = 1 WHERE id BETWEEN 30 AND 40",
                      // Ids far beyond the others, one of them deleted: kept as sorted lists.
                      "UPDATE " + q + " SET id = 9000000000 WHERE id = 69",
                      "UPDATE " + q + " SET id = 8000000000 WHERE id = 50",
                      "INSERT INTO " + q +
                          " (ordinal, col_1, col_1_real, col_2_date) VALUES (5, 'k3', 3, NULL)"})
                  .ok);
  expect_kept_reads_match_plain(core, t);
}

TEST(SheetReadPlans, FilteredReadsFollowAnIndexThatOrdersTheLiveRowsOtherwise) {
  // The live rows reached through an index of deleted_at and col_1 come in col_1's order, not
  // in id order, and so do the ties of a filtered and sorted page; an equality filter on an
  // indexed key is walked through that key's index.
  Core core;
  std::string t = tied_sheet(core);
  const std::string q = "\"" + t + "\"";
  console(core, "DROP INDEX \"" + t + "_deleted_at_index\"");
  console(core, "CREATE INDEX \"" + t + "_deleted_at_col_1\" ON " + q + " (deleted_at, col_1 DESC)");
  expect_kept_reads_match_plain(core, t);
  for (const char* rest :
       {R"("columns":["col_1"],"offset":0,"limit":30,"order":{"col_2_date":"asc"},"filters":[["col_1_real","=","3"]])",
        R"("columns":["col_1"],"offset":5,"limit":30,"order":{},"filters":[["col_1_real","=","3"]])"}) {
    expect_read_matches_plain(core, t, rest);
  }
}

TEST(SheetReadPlans, TextSortsAnswerAsSQLiteSortsTheBytes) {
  // Enough rows to sort in slices on several threads: keys that share their first eight bytes
  // or are a beginning of others, keys of over 150 bytes, the empty text, NULLs, a NUL inside
  // a key, kana, ties, deleted rows; and a column with a collation of its own, and an id the
  // core's sort can't keep, both of which SQLite sorts.
  Core core;
  std::string t = blank_sheet(core, 2, 70000);
  std::string q = "\"" + t + "\"";
  ASSERT_TRUE(update(core, t,
                     {"UPDATE " + q +
                          " SET col_1 = CASE id % 8 WHEN 0 THEN NULL"
                          " WHEN 1 THEN 'key-common-' || (id % 50) WHEN 2 THEN 'key-comm'"
                          " WHEN 3 THEN 'key' WHEN 4 THEN '' WHEN 5 THEN 'キー' || (id % 30)"
                          " WHEN 6 THEN 'key' || char(0) || (id % 3)"
                          " ELSE 'key-common-' || (id % 50) || 'z' || CASE WHEN id % 16 = 7"
                          " THEN substr(hex(zeroblob(100)), 1, 150 + id % 7) || (id % 3)"
                          " ELSE '' END END",
                      "UPDATE " + q + " SET deleted_at = 1 WHERE id % 97 = 0"})
                  .ok);
  auto expect_same_pages = [&](const char* order) {
    for (const char* page : {R"("offset":0,"limit":40)", R"("offset":30000,"limit":40)",
                             R"("offset":44000,"limit":2000)", R"("offset":69200,"limit":40)"}) {
      const std::string rest = std::string(R"("columns":["col_1"],)") + page + R"(,"order":)" +
                               order + R"(,"filters":[])";
      expect_read_matches_plain(core, t, rest);
    }
  };
  expect_same_pages(R"({"col_1":"asc"})");
  expect_same_pages(R"({"col_1":"desc"})");
  // An id past what the core's sort keeps per row: SQLite sorts.
  console(core, "INSERT INTO " + q + " (id, ordinal, col_1) VALUES (4294967296, 0.5, 'key')");
  expect_same_pages(R"({"col_1":"asc"})");
  console(core, "ALTER TABLE " + q + " ADD COLUMN col_9 TEXT COLLATE NOCASE");
  console(core, "UPDATE " + q + " SET col_9 = CASE id % 3 WHEN 0 THEN upper(col_1) ELSE col_1 END");
  expect_same_pages(R"({"col_9":"asc"})");
  expect_same_pages(R"({"col_1":"desc"})");
}

TEST(SheetReadPlans, TheFirstSortedPageIsTheStatementsPage) {
  // Nothing read before: the sort is the first read of the state and of the sheet.
  Core core;
  std::string t = tied_sheet(core);
  const std::string rest =
      R"("columns":["col_1"],"offset":60,"limit":40,"order":{"col_1_real":"desc"},"filters":[])";
  expect_read_matches_plain(core, t, rest);
}

}  // namespace
}  // namespace orvel
