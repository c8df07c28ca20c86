/*
 * Tests the export command end to end by building sheet tables straight in the store and checking
 * the file each export leaves and the one event it sends. make_sheet writes rows under the store's
 * lock with ids in list order. run_export clears the event log, starts invoke_export, waits for
 * the workers, and returns the target's bytes with the events. With no filename given, every
 * export goes to out.csv in the test's folder, so each run overwrites the one before. Checks cover
 * CSV formatting and encodings, paging over live rows, when the target is replaced relative to the
 * store's lock, failures, and agreement with invoke_select and the program's own import.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "base/sql_text.h"
#include "invoke/encoding.h"
#include "invoke/sheet_table.h"
#include "sheet_support.h"

namespace orvel {
namespace {

using testing::Core;
using testing::Event;
using testing::TempDir;

using Cells = std::vector<std::optional<std::string>>;

// One row to insert: ordinal sets the display order, cells fill col_1 onward with nullopt as SQL
// NULL, and deleted gives deleted_at a fixed timestamp so the row is no longer live.
struct SheetRow {
  double ordinal;
  Cells cells;
  bool deleted = false;
};

// A sheet table as the workers make it, with `width` data columns and the given rows inserted in
// order (so ids follow the list).
void make_sheet(Core& core, const std::string& table, int width,
                const std::vector<SheetRow>& rows) {
  // create_sheet_table makes the base table; the loop below then adds, for each data column n,
  // col_n as TEXT plus col_n_real as REAL and col_n_date as INTEGER.
  ASSERT_TRUE(create_sheet_table(core.state.db.connection, table).ok());
  auto made = with_store(core.state.db.connection, [&](LockedStore& s) -> Status {
    std::string names, marks;
    for (int n = 1; n <= width; ++n) {
      std::string col = "col_" + std::to_string(n);
      for (const char* suffix : {"", "_real", "_date"}) {
        // The suffix picks the type: "" gives TEXT, "_real" (second character 'r') gives REAL, and
        // "_date" gives INTEGER.
        const char* type = *suffix == '\0' ? "TEXT" : (suffix[1] == 'r' ? "REAL" : "INTEGER");
        auto s1 = execute(s.db, "ALTER TABLE " + quote_ident(table) + " ADD COLUMN " +
                                    quote_ident(col + suffix) + " " + type);
        if (!s1) return s1;
      }
      names += ", " + quote_ident(col);
      marks += ", ?";
    }
    // One INSERT is prepared and reused for every row. Parameter 1 is ordinal, 2 is deleted_at,
    // and data column n binds at n + 3.
    auto stmt = prepare_single(s.db, "INSERT INTO " + quote_ident(table) + " (ordinal, deleted_at" +
                                         names + ") VALUES (?, ?" + marks + ")");
    if (!stmt) return std::move(stmt).take_error();
    for (const auto& row : rows) {
      sqlite3_stmt* st = stmt->get();
      // Reset before rebinding so the same statement can be stepped again for the next row.
      sqlite3_reset(st);
      sqlite3_bind_double(st, 1, row.ordinal);
      if (row.deleted)
        sqlite3_bind_int64(st, 2, 1700000000);
      else
        sqlite3_bind_null(st, 2);
      for (int n = 0; n < width; ++n) {
        // A row with fewer cells than width leaves the remaining columns NULL.
        const auto& cell = n < static_cast<int>(row.cells.size()) ? row.cells[n] : std::nullopt;
        if (cell)
          sqlite3_bind_text(st, n + 3, cell->data(), static_cast<int>(cell->size()),
                            SQLITE_TRANSIENT);
        else
          sqlite3_bind_null(st, n + 3);
      }
      auto rc = step(s.db, st);
      if (!rc) return std::move(rc).take_error();
    }
    return ok_status();
  });
  ASSERT_TRUE(made.ok()) << made.error();
}

// Runs a batch of SQL under the store's lock and fails the test on any error.
void run_sql(Core& core, const std::string& sql) {
  auto r = with_store(core.state.db.connection,
                      [&](LockedStore& s) { return execute_batch(s.db, sql); });
  ASSERT_TRUE(r.ok()) << r.error();
}

// A file that cannot be opened reads as an empty string, so a missing target compares equal to "".
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The bytes found at the target once the export is over, together with every event it sent.
struct Outcome {
  std::string bytes;
  std::vector<Event> events;
};

// Runs invoke_export with `args` (the filename is filled in when missing) and waits for it.
Outcome run_export(Core& core, const TempDir& dir, Json args) {
  // Defaults: out.csv in the test's folder, and limit and offset of 0. The paging cases show that
  // a limit of 0 exports every live row and ignores the offset.
  if (!args.contains("filename")) args["filename"] = dir.file("out.csv");
  if (!args.contains("limit")) args["limit"] = 0;
  if (!args.contains("offset")) args["offset"] = 0;
  {
    // Cleared under the log's mutex so the snapshot holds only this export's events.
    std::lock_guard<std::mutex> guard(core.log.mu);
    core.log.events.clear();
  }
  EXPECT_TRUE(core.ok("invoke_export", args.dump()).is_null());
  testing::wait_for_workers();
  // After a failure this is whatever the target held before, or "" if there was no file.
  return Outcome{read_file(args["filename"].get<std::string>()), core.log.snapshot()};
}

// Success means exactly one event: emit-finish with a null payload.
bool finished(const Outcome& o) {
  return o.events.size() == 1 && o.events[0].name == "emit-finish" && o.events[0].payload.is_null();
}

// The rows of the six-live-row fixture below, in display order.
const std::vector<std::string> kDisplayOrder = {"r1", "r2", "r3a", "r3b", "r4", "r5"};

// Ids follow the list, so ordinal order with ties broken by id gives r1, (deleted "gone"), r2, r3a
// (id 4), r3b (id 5), r4, r5. The live rows make up kDisplayOrder.
void make_paging_sheet(Core& core) {
  make_sheet(core, "Tpage", 1,
             {{2, {"r2"}},
              {1, {"r1"}},
              {1.5, {"gone"}, true},
              {3, {"r3a"}},
              {3, {"r3b"}},
              {5, {"r5"}},
              {4, {"r4"}}});
}

// Defaults: a UTF-8 BOM, every field quoted (NULL as ""), embedded quotes doubled, and CR LF after
// each row.
TEST(Export, DefaultsWriteMarkQuotedFieldsAndCrLf) {
  TempDir dir;
  Core core;
  make_sheet(core, "Tdef", 3, {{1, {"a", std::nullopt, "c"}}, {2, {"x\"y", "1,5", ""}}});
  auto o = run_export(core, dir, {{"table", "Tdef"}, {"columns", {"col_1", "col_2", "col_3"}}});
  ASSERT_TRUE(finished(o)) << o.events.size();
  EXPECT_EQ(o.bytes, "\xEF\xBB\xBF\"a\",\"\",\"c\"\r\n\"x\"\"y\",\"1,5\",\"\"\r\n");
}

TEST(Export, OptionsReachTheFile) {
  TempDir dir;
  Core core;
  make_sheet(core, "Topt", 3, {{1, {"a", std::nullopt, "b,c"}}, {2, {"l1\r\nl2", "q\"", "z"}}});
  auto o = run_export(core, dir,
                      {{"table", "Topt"},
                       {"columns", {"col_1", "col_2", "col_3"}},
                       {"encoding", "utf-8"},
                       {"lineEnding", "\\n"},
                       {"quoteAll", false},
                       {"escapeNewline", true}});
  ASSERT_TRUE(finished(o));
  // With quoteAll off, only the fields holding a comma or quote are quoted. escapeNewline turns
  // the cell's CR LF into a literal backslash-n, and the escaped "\\n" option gives LF line ends.
  EXPECT_EQ(o.bytes,
            "\xEF\xBB\xBF"
            "a,,\"b,c\"\nl1\\nl2,\"q\"\"\",z\n");

  // The name "UTF8" and bom true still give bytes without a BOM. quoteAll is left at its default,
  // which quotes "z".
  o = run_export(core, dir,
                 {{"table", "Topt"},
                  {"columns", {"col_3"}},
                  {"encoding", "UTF8"},
                  {"lineEnding", "\\r"},
                  {"bom", true}});
  EXPECT_EQ(o.bytes, "\"b,c\"\r\"z\"\r");
}

// Names match without regard to case (COL_2 finds col_2) and may repeat, and fields come out in
// the list's order. With no columns, each row is just its line end.
TEST(Export, ColumnsAreFoundByNameInTheirOwnOrder) {
  TempDir dir;
  Core core;
  make_sheet(core, "Tcols", 2, {{1, {"a", "b"}}, {2, {"c", "d"}}});
  auto o = run_export(core, dir,
                      {{"table", "Tcols"},
                       {"columns", {"COL_2", "col_1", "col_2"}},
                       {"bom", false},
                       {"quoteAll", false}});
  ASSERT_TRUE(finished(o));
  EXPECT_EQ(o.bytes, "b,a,b\r\nd,c,d\r\n");
  o = run_export(core, dir, {{"table", "Tcols"}, {"columns", Json::array()}, {"bom", false}});
  ASSERT_TRUE(finished(o));
  EXPECT_EQ(o.bytes, "\r\n\r\n");
}

// Each case counts only live rows in display order. For example, limit 2 offset 1 gives r2 and
// r3a, and an offset past the end gives an empty file. all true exports every row whatever limit
// and offset say.
TEST(Export, PagesCountLiveRowsInDisplayOrder) {
  struct Case {
    std::optional<bool> all;
    std::uint64_t limit;
    std::uint64_t offset;
    std::vector<std::string> rows;
  } cases[] = {
      {std::nullopt, 2, 1, {"r2", "r3a"}}, {false, 10, 4, {"r4", "r5"}}, {false, 2, 10, {}},
      {false, 0, 3, kDisplayOrder},        {true, 2, 1, kDisplayOrder},
  };
  TempDir dir;
  Core core;
  make_paging_sheet(core);
  for (const auto& c : cases) {
    Json args = {{"table", "Tpage"},   {"columns", {"col_1"}}, {"limit", c.limit},
                 {"offset", c.offset}, {"bom", false},         {"quoteAll", false},
                 {"lineEnding", "\\n"}};
    if (c.all) args["all"] = *c.all;
    auto o = run_export(core, dir, args);
    std::string want;
    for (const auto& r : c.rows) want += r + "\n";
    EXPECT_TRUE(finished(o));
    EXPECT_EQ(o.bytes, want) << "limit " << c.limit << " offset " << c.offset;
  }
}

// The emit hook records, at emit-finish, whether the store's mutex could be taken and what the
// target held. Both are checked after the workers end.
TEST(Export, TargetIsUntouchedUntilTheWholeFileIsInPlaceAndFinishSentUnderTheLock) {
  TempDir dir;
  Core core;
  make_paging_sheet(core);
  const std::string file = dir.file("held.csv");
  { std::ofstream(file, std::ios::binary) << "old"; }
  std::optional<bool> lock_free_at_finish;
  std::string file_at_finish;
  auto record = core.log.emitter();
  core.state.app.emit = [&](const std::string& name, const Json& payload) {
    if (name == "emit-finish") {
      auto& mu = core.state.db.connection->mu;
      // If try_lock succeeds, the lock is released at once. A failed try_lock shows that finish
      // was sent while the lock was still held.
      lock_free_at_finish = mu.try_lock();
      if (*lock_free_at_finish) mu.unlock();
      file_at_finish = read_file(file);
    }
    record(name, payload);
  };
  Json args = {{"filename", file}, {"table", "Tpage"}, {"columns", {"col_1"}},
               {"limit", 0},       {"offset", 0},      {"quoteAll", false}};
  // The test holds the store's lock while starting the export, so the worker cannot read rows.
  // Meanwhile the target must still read "old" and no event may have gone out.
  auto held = with_store(core.state.db.connection, [&](LockedStore&) -> Status {
    EXPECT_TRUE(core.ok("invoke_export", args.dump()).is_null());
    // The worker makes its file and waits for the lock; the target holds what it held.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(read_file(file), "old");
    EXPECT_TRUE(core.log.snapshot().empty());
    return ok_status();
  });
  ASSERT_TRUE(held.ok());
  testing::wait_for_workers();
  ASSERT_TRUE(lock_free_at_finish.has_value());
  EXPECT_FALSE(*lock_free_at_finish);
  // When finish is sent, the target already holds the whole new file.
  EXPECT_EQ(file_at_finish, "\xEF\xBB\xBFr1\r\nr2\r\nr3a\r\nr3b\r\nr4\r\nr5\r\n");
  EXPECT_EQ(read_file(file), file_at_finish);
}

// A longer existing file is cut to the new bytes, here 1000 'x' replaced by one row. A device node
// is written in place and is still a character device afterwards.
TEST(Export, TruncatesAnExistingFile) {
  TempDir dir;
  Core core;
  make_sheet(core, "Ttr", 1, {{1, {"a"}}});
  std::ofstream(dir.file("out.csv")) << std::string(1000, 'x');
  auto o = run_export(core, dir, {{"table", "Ttr"}, {"columns", {"col_1"}}, {"bom", false}});
  EXPECT_EQ(o.bytes, "\"a\"\r\n");
  // A device can't be emptied: it is written as it is.
  const std::string null = testing::make_null_device(dir.path);
  if (null.empty()) GTEST_SKIP() << "no device node can be made here";
  auto device =
      run_export(core, dir, {{"filename", null}, {"table", "Ttr"}, {"columns", {"col_1"}}});
  EXPECT_TRUE(finished(device)) << (device.events.empty() ? "" : device.events[0].payload.dump());
  struct stat st {};
  ASSERT_EQ(::stat(null.c_str(), &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The exact payload of an export's emit-error: kind, table, file and message.
Json export_error(const std::string& table, const std::string& file, const std::string& msg) {
  return {{"kind", "export"}, {"table", table}, {"file", file}, {"message", msg}};
}

// Row 2 gets a blob in col_2 and row 3 gets bytes that are not valid UTF-8 in col_1. Tempty's only
// row is deleted.
TEST(Export, FailuresAreReportedAndSendNoFinish) {
  TempDir dir;
  Core core;
  make_sheet(core, "Tbad", 2, {{1, {"a", "b"}}, {2, {"c", "d"}}, {3, {"e", "f"}}});
  // TEXT affinity turns numbers into text; a blob and invalid UTF-8 stay what they are.
  run_sql(core,
          "UPDATE Tbad SET col_2 = X'07' WHERE ordinal = 2;"
          "UPDATE Tbad SET col_1 = CAST(X'61FF' AS TEXT) WHERE ordinal = 3;");
  make_sheet(core, "Tempty", 1, {{1, {"x"}, true}});
  const std::string out = dir.file("out.csv");
  struct Case {
    const char* what;
    Json args;
    std::string message_prefix;
  } cases[] = {
      {"missing table", {{"table", "Tnope"}, {"columns", {"col_1"}}}, "no such table: Tnope"},
      {"folder as filename",
       {{"filename", dir.path}, {"table", "Tbad"}, {"columns", {"col_1"}}},
       "Is a directory"},
      {"missing folder",
       {{"filename", dir.file("no/such.csv")}, {"table", "Tbad"}, {"columns", {"col_1"}}},
       "No such file or directory"},
      {"blob cell",
       {{"table", "Tbad"}, {"columns", {"col_1", "col_2"}}, {"quoteAll", false}},
       "Invalid column type Blob at index: 6, name: col_2"},
      {"invalid UTF-8",
       {{"table", "Tbad"}, {"columns", {"col_1"}}, {"quoteAll", false}},
       "Invalid UTF-8 text at index: 3, name: col_1"},
      {"unknown column",
       {{"table", "Tbad"}, {"columns", {"col_1", "col_9"}}},
       "Invalid column name: col_9"},
  };
  for (const auto& c : cases) {
    // Removing out.csv first lets the empty-folder check see only what the failed export left.
    std::filesystem::remove(out);
    auto o = run_export(core, dir, c.args);
    ASSERT_EQ(o.events.size(), 1u) << c.what;
    EXPECT_EQ(o.events[0].name, "emit-error") << c.what;
    const Json& p = o.events[0].payload;
    std::string message = p.value("message", "");
    // The file named in the payload is the given filename, or the default out.csv.
    EXPECT_EQ(p, export_error(c.args["table"], c.args.value("filename", out), message)) << c.what;
    EXPECT_EQ(message.rfind(c.message_prefix, 0), 0u) << c.what << ": " << message;
    // A failed export leaves no file, not even the part written before the failure.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path)) << c.what;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.path));

  // A selection without rows never meets its unknown column.
  auto o = run_export(core, dir, {{"table", "Tempty"}, {"columns", {"col_9"}}});
  EXPECT_TRUE(finished(o));
  EXPECT_EQ(o.bytes, "\xEF\xBB\xBF");
  // Nothing above broke the store's lock.
  auto lock = with_store(core.state.db.connection, [](LockedStore&) { return ok_status(); });
  EXPECT_TRUE(lock.ok()) << lock.error();
}

// A strict RFC 4180 reader: records end at CR LF, CR or LF outside quotes.
std::vector<std::vector<std::string>> read_rfc4180(const std::string& s) {
  // Example: "a,\"b\"\"c\"\r\n" yields one record {"a", "b\"c"}. A quote opens a field only at its
  // start, and a doubled quote inside stands for one quote.
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  std::size_t i = 0;
  bool quoted = false;
  while (i < s.size()) {
    char c = s[i];
    if (quoted) {
      if (c == '"' && i + 1 < s.size() && s[i + 1] == '"') {
        field += '"', i += 2;
      } else if (c == '"') {
        quoted = false, ++i;
        // Only a comma or a line end may follow a closing quote; anything else fails the test.
        if (i < s.size() && s[i] != ',' && s[i] != '\r' && s[i] != '\n') {
          ADD_FAILURE() << "text after a closing quote at " << i;
          return records;
        }
      } else {
        field += c, ++i;
      }
    } else if (c == '"' && field.empty()) {
      quoted = true, ++i;
    } else if (c == '"') {
      ADD_FAILURE() << "bare quote inside a field at " << i;
      return records;
    } else if (c == ',') {
      record.push_back(std::move(field)), field.clear(), ++i;
    } else if (c == '\r' || c == '\n') {
      record.push_back(std::move(field)), field.clear();
      records.push_back(std::move(record)), record.clear();
      // A CR directly followed by LF ends one record, not two.
      i += (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    } else {
      field += c, ++i;
    }
  }
  // A field or record left over means the text ended without a line end.
  EXPECT_TRUE(field.empty() && record.empty() && !quoted) << "the last record has no line end";
  return records;
}

TEST(Export, ReadsBackFieldForFieldInEveryEncodingLineEndAndQuoting) {
  // The cells cover commas, quotes, each kind of line end inside a field, Japanese text and empty
  // fields. Each is read back in all three encodings, all three line ends, and both quoting modes.
  const std::vector<std::vector<std::string>> cells = {
      {"plain", "a,b", "say \"hi\"", "\""},
      {"l1\r\nl2", "cr\ronly", "lf\nonly", ","},
      {"日本語の表示テスト", "ソース,表", "", "\"\",\"\""},
      {"", "", "", ""},
  };
  TempDir dir;
  Core core;
  std::vector<SheetRow> rows;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    rows.push_back({static_cast<double>(i + 1), Cells(cells[i].begin(), cells[i].end())});
  }
  make_sheet(core, "Trt", 4, rows);
  struct Enc {
    const char* name;
    TextEncoding enc;
  } encodings[] = {{"UTF-8", TextEncoding::kUtf8},
                   {"Shift-JIS", TextEncoding::kShiftJis},
                   {"EUC-JP", TextEncoding::kEucJp}};
  for (const auto& e : encodings) {
    for (const char* line_end : {"\\n", "\\r", "\\r\\n"}) {
      for (bool quote_all : {true, false}) {
        auto o = run_export(core, dir,
                            {{"table", "Trt"},
                             {"columns", {"col_1", "col_2", "col_3", "col_4"}},
                             {"encoding", e.name},
                             {"lineEnding", line_end},
                             {"quoteAll", quote_all}});
        const std::string what =
            std::string(e.name) + " " + line_end + " quoteAll " + (quote_all ? "on" : "off");
        std::string text;
        // The bytes are decoded with the expected encoding (decode_sniffing_bom also takes any BOM
        // into account) before the strict reader parses them.
        decode_sniffing_bom(o.bytes, e.enc, text);
        EXPECT_EQ(read_rfc4180(text), cells) << what;

        // And through this program's own import, which detects the encoding itself.
        const std::string copy = dir.file("copy.csv");
        std::filesystem::copy_file(dir.file("out.csv"), copy,
                                   std::filesystem::copy_options::overwrite_existing);
        // invoke_open returns the new table's name, and emit-open with that name marks the import
        // as done before the page is read.
        Json table = core.ok("invoke_open", Json{{"file", copy}}.dump());
        ASSERT_TRUE(table.is_string());
        ASSERT_TRUE(core.log.wait_for("emit-open", &table)) << what;
        Json page = core.ok("invoke_select", Json{{"table", table},
                                                  {"columns", {"col_1", "col_2", "col_3", "col_4"}},
                                                  {"offset", 0},
                                                  {"limit", 0},
                                                  {"order", Json::object()},
                                                  {"filters", Json::array()}}
                                                 .dump());
        EXPECT_EQ(page["data"], Json(cells)) << what;
      }
    }
  }
}

TEST(Export, LegacyEncodingsWriteCharacterReferences) {
  TempDir dir;
  Core core;
  // The cells are an emoji, あ, a double quote and the yen sign, so each legacy encoder meets
  // characters it can and cannot encode.
  make_sheet(core, "Tsjis", 2, {{1, {"\xF0\x9F\x98\x80", "\xE3\x81\x82\"\xC2\xA5"}}});
  struct Case {
    const char* encoding;
    std::string bytes;
  } cases[] = {
      // あ, the quotes and the yen sign through the encoder; the emoji as a reference.
      {"Shift-JIS", "\"&#128512;\",\"\x82\xA0\"\"\x5C\"\r\n"},
      {"EUC-JP", "\"&#128512;\",\"\xA4\xA2\"\"\x5C\"\r\n"},
      {"shift-jis", "\"\xF0\x9F\x98\x80\",\"\xE3\x81\x82\"\"\xC2\xA5\"\r\n"},
  };
  // With bom true, none of the expected outputs starts with a BOM. The lower-case "shift-jis"
  // keeps the cells' UTF-8 bytes unchanged.
  for (const auto& c : cases) {
    auto o = run_export(core, dir,
                        {{"table", "Tsjis"},
                         {"columns", {"col_1", "col_2"}},
                         {"encoding", c.encoding},
                         {"bom", true}});
    EXPECT_TRUE(finished(o)) << c.encoding;
    EXPECT_EQ(o.bytes, c.bytes) << c.encoding;
  }
}

TEST(Export, OrderAndFiltersSelectWhatThePageShows) {
  TempDir dir;
  Core core;
  // Row c is deleted. col_2_real is filled from col_2's text, so sorting and filtering compare
  // numbers: 10 sorts above 7.
  make_sheet(core, "Tof", 2,
             {{1, {"a", "3"}},
              {2, {"b", "10"}},
              {3, {"c", "7"}, true},
              {4, {"d", "7"}},
              {5, {"e", "1"}},
              {5, {"f", "2"}}});
  run_sql(core, "UPDATE Tof SET col_2_real = CAST(col_2 AS REAL)");
  const Json sorted = {{"col_2_real", "desc"}};
  const Json over_two =
      Json::array({{{"column", "col_2_real"}, {"operator", ">"}, {"value", "2"}}});
  // Builds the same rows through invoke_select, one col_1 value per line, to compare with the
  // export.
  auto page_of = [&](const Json& order, const Json& filters, int limit, int offset) {
    Json page = core.ok("invoke_select", Json{{"table", "Tof"},
                                              {"columns", {"col_1"}},
                                              {"offset", offset},
                                              {"limit", limit},
                                              {"order", order},
                                              {"filters", filters}}
                                             .dump());
    std::string csv;
    for (const auto& row : page["data"]) csv += row[0].get<std::string>() + "\n";
    return csv;
  };
  struct Case {
    Json order;
    Json filters;
    int limit;
    int offset;
    std::string bytes;
  } cases[] = {
      {sorted, over_two, 2, 1, "d\na\n"},
      {sorted, nullptr, 0, 4, "b\nd\na\nf\ne\n"},
      {nullptr, over_two, 0, 0, "a\nb\nd\n"},
      // Given but empty: the display order, ties by id.
      {Json::object(), Json::array(), 2, 3, "e\nf\n"},
  };
  for (const auto& c : cases) {
    Json args = {{"table", "Tof"},     {"columns", {"col_1"}}, {"limit", c.limit},
                 {"offset", c.offset}, {"bom", false},         {"quoteAll", false},
                 {"lineEnding", "\\n"}};
    if (!c.order.is_null()) args["order"] = c.order;
    if (!c.filters.is_null()) args["filters"] = c.filters;
    auto o = run_export(core, dir, args);
    EXPECT_TRUE(finished(o)) << args.dump();
    EXPECT_EQ(o.bytes, c.bytes) << args.dump();
    // The page comparison runs only when order or filters is non-empty; a null Json also counts as
    // empty here.
    if (!c.order.empty() || !c.filters.empty()) {
      EXPECT_EQ(o.bytes,
                page_of(c.order.is_null() ? Json::object() : c.order,
                        c.filters.is_null() ? Json::array() : c.filters, c.limit, c.offset));
    }
  }
  // With every row and no columns, each row is its line end.
  auto o = run_export(core, dir,
                      {{"table", "Tof"},
                       {"columns", Json::array()},
                       {"all", true},
                       {"filters", over_two},
                       {"bom", false}});
  // The filter leaves three rows (b, d, a), and with no columns each one is just CR LF.
  EXPECT_TRUE(finished(o));
  EXPECT_EQ(o.bytes, "\r\n\r\n\r\n");

  // Refused exactly as the page read refuses them, and reported as a failed export.
  const Json refused[] = {
      {{"order", {{"col_2_real", "ASC"}}}},
      {{"filters", {{{"column", "col_1"}, {"operator", "!="}, {"value", "'a'"}}}}},
      {{"filters", {{{"column", "col_1"}, {"operator", "="}, {"value", "a"}}}}},
      {{"filters", {{{"column", "nope"}, {"operator", "="}, {"value", "'a'"}}}}},
      {{"columns", {"col_9"}}, {"order", Json::object()}},
  };
  for (const auto& r : refused) {
    Json select = {{"table", "Tof"}, {"columns", {"col_1"}},    {"offset", 0},
                   {"limit", 0},     {"order", Json::object()}, {"filters", Json::array()}};
    Json args = {{"table", "Tof"}, {"columns", {"col_1"}}};
    // Each refusal writes the same value into the select and the export, so both meet the same
    // order, filter or column.
    for (const auto& [k, v] : r.items()) select[k] = args[k] = v;
    const std::string text = core.err("invoke_select", select.dump());
    auto failed = run_export(core, dir, args);
    ASSERT_EQ(failed.events.size(), 1u) << r.dump();
    EXPECT_EQ(failed.events[0].name, "emit-error");
    // The export's error text must equal the one invoke_select returned.
    EXPECT_EQ(failed.events[0].payload["message"], text) << r.dump();
    // The file keeps the export before.
    EXPECT_EQ(failed.bytes, "\r\n\r\n\r\n");
  }
}

}  // namespace
}  // namespace orvel
