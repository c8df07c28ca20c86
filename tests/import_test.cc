// CSV files imported through invoke_open, read back with SQL.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "invoke/import_line.h"
#include "invoke/import_read.h"
#include "invoke/sheet_table.h"
#include "base/sql_text.h"
#include "test_support.h"

namespace orvel {
namespace {

using testing::Core;
using testing::Event;
using testing::TempDir;
using Rows = std::vector<std::vector<std::string>>;

// Every row of `sql`, NULL written as "NULL".
Rows query(const ConnectionHandle& connection, const std::string& sql) {
  Rows rows;
  // Runs under the store lock that with_store takes. A failed prepare or step returns its error
  // from the lambda, and the rows gathered before the failure are still returned.
  Status s = with_store(connection, [&](LockedStore& store) -> Status {
    auto stmt = prepare_single(store.db, sql);
    if (!stmt) return std::move(stmt).take_error();
    for (;;) {
      auto rc = step(store.db, stmt->get());
      if (!rc) return std::move(rc).take_error();
      // Each step either yields one more row or SQLITE_DONE, so the loop ends only there or on an
      // error.
      if (*rc == SQLITE_DONE) return ok_status();
      auto& row = rows.emplace_back();
      for (int i = 0; i < sqlite3_column_count(stmt->get()); ++i) {
        const auto* text = sqlite3_column_text(stmt->get(), i);
        // A non-NULL value is read in SQLite's text form, with its length from
        // sqlite3_column_bytes, so a REAL 1 compares as "1.0" and embedded NUL bytes are kept.
        row.push_back(sqlite3_column_type(stmt->get(), i) == SQLITE_NULL
                          ? "NULL"
                          : std::string(reinterpret_cast<const char*>(text),
                                        sqlite3_column_bytes(stmt->get(), i)));
      }
    }
  });
  // A failed query is a non-fatal expectation that names the SQL, so the calling test goes on with
  // whatever rows were read.
  EXPECT_TRUE(s) << sql << ": " << (s ? "" : s.error());
  return rows;
}

void write_file(const std::string& path, const std::string& bytes) {
  // Binary mode writes the bytes as given, with no newline translation, so the CR, CRLF and NUL
  // cases reach the importer unchanged. The temporary stream closes at the end of the statement.
  std::ofstream(path, std::ios::binary) << bytes;
}

// What one invoke_open answered: the table name it returned, and the events logged by the time its
// workers finished.
struct Import {
  std::string table;
  std::vector<Event> events;
  // Ordering by id gives insertion order. The name is double-quoted so that the generated table
  // name works as an identifier.
  Rows rows(Core& core, const std::string& columns = "ordinal, col_1") const {
    return query(core.state.db.connection,
                 "SELECT " + columns + " FROM \"" + table + "\" ORDER BY id");
  }
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (const auto& e : events) names.push_back(e.name);
    return names;
  }
};

// The answer is the new table's name even when the import later fails, and the failure tests use
// it to inspect the table that is left.
Import import_path(Core& core, const std::string& path) {
  Json args = Json::object();
  args["file"] = path;
  Json answer = core.ok("invoke_open", args.dump());
  // The import goes on in workers after invoke_open answers; without this wait the rows and the
  // event snapshot could be incomplete.
  testing::wait_for_workers();
  return Import{answer.get<std::string>(), core.log.snapshot()};
}

// Always writes to in.csv in the given folder and replaces any earlier file, so a second call in
// the same folder imports only the new bytes.
Import import_bytes(Core& core, const TempDir& dir, const std::string& bytes) {
  write_file(dir.file("in.csv"), bytes);
  return import_path(core, dir.file("in.csv"));
}

// cid order is declaration order, so the fixed columns id, ordinal and deleted_at come first.
std::vector<std::string> column_names(Core& core, const std::string& table) {
  std::vector<std::string> names;
  for (auto& row : query(core.state.db.connection,
                         "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid"))
    names.push_back(row[0]);
  return names;
}

TEST(ImportFile, BlankTemplateWhereThePathNamesNothing) {
  Core core;
  TempDir dir;
  Import im = import_path(core, dir.file("new.csv"));
  std::ifstream made(dir.file("new.csv"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(made)), {});
  EXPECT_EQ(bytes, ",,,,\n,,,,\n,,,,\n,,,,");
  // Empty text cells stay "", while their _real and _date columns stay NULL because an empty field
  // is neither a number nor a date. Ordinals are line numbers stored as REAL.
  EXPECT_EQ(im.rows(core, "ordinal, col_1, col_5, col_5_real, col_5_date"),
            (Rows{{"1.0", "", "", "NULL", "NULL"},
                  {"2.0", "", "", "NULL", "NULL"},
                  {"3.0", "", "", "NULL", "NULL"},
                  {"4.0", "", "", "NULL", "NULL"}}));
  // Three fixed columns plus three per field (text, _real, _date): 3 + 5 × 3 = 18.
  EXPECT_EQ(column_names(core, im.table).size(), 3u + 15u);
  ASSERT_EQ(im.event_names(), std::vector<std::string>{"emit-open"});
  EXPECT_EQ(im.events[0].payload, Json(im.table));
}

TEST(ImportFile, FailuresAreReportedAndKeepTheTable) {
  Core core;
  TempDir dir;
  struct Case {
    std::string path;
    std::string message;
  };
  // A directory and a path under a missing folder both fail at open, and the message is the
  // system's error text.
  const Case cases[] = {
      {dir.path, "Is a directory"},
      {dir.file("missing/x.csv"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    // Clearing the log makes each case's snapshot hold only that case's events.
    core.log.events.clear();
    Import im = import_path(core, c.path);
    ASSERT_EQ(im.event_names(), std::vector<std::string>{"emit-error"}) << c.path;
    EXPECT_EQ(im.events[0].payload,
              Json::parse(R"({"kind":"open","table":")" + im.table + R"(","file":")" + c.path +
                          R"(","message":")" + c.message + "\"}"));
    // The table outlives the failed open with only its fixed columns.
    EXPECT_EQ(column_names(core, im.table),
              (std::vector<std::string>{"id", "ordinal", "deleted_at"}));
  }
}

// Read into the store, its own files would grow it with its own writes until the disk is full;
// a side file that isn't there would be made from the template. Each is refused before a byte
// is read, by name or by identity, as an unreadable file fails: its table stays, empty.
TEST(ImportFile, TheStoresOwnFilesAreRefused) {
  Core core;
  TempDir dir;
  const std::string store = dir.file("store.db");
  // Moves the store onto a file in the test folder, so its database, -wal, -shm and -journal paths
  // lie beside the imported files.
  ASSERT_TRUE(core.call("invoke_to_file_base", Json{{"file", store}}.dump()).ok);
  Import sheet = import_bytes(core, dir, "a\nb\n");  // a sheet puts the store in WAL mode
  ASSERT_EQ(sheet.event_names(), std::vector<std::string>{"emit-open"});
  // The WAL file exists and no rollback journal does, so the list below covers both a side file
  // that is present and one that is absent.
  ASSERT_TRUE(std::filesystem::exists(store + "-wal"));
  ASSERT_FALSE(std::filesystem::exists(store + "-journal"));
  std::filesystem::create_directory(dir.file("other"));
  // Symbolic links to the WAL and to the absent journal, plus a hard link to the database, give
  // the store's files names outside its own.
  ASSERT_EQ(::symlink((store + "-wal").c_str(), dir.file("other/link.csv").c_str()), 0);
  ASSERT_EQ(::symlink((store + "-journal").c_str(), dir.file("other/journal.csv").c_str()), 0);
  ASSERT_EQ(::link(store.c_str(), dir.file("other/hard.csv").c_str()), 0);
  // The size before the imports, to show afterwards that none of the refused imports wrote into
  // the database.
  const auto size_before = std::filesystem::file_size(store);
  // The last path reaches the WAL through "..", so it matches only once the name is normalized.
  for (const std::string& path :
       {store, store + "-wal", store + "-shm", store + "-journal", dir.file("other/link.csv"),
        dir.file("other/journal.csv"), dir.file("other/hard.csv"),
        dir.path + "/other/../store.db-wal"}) {
    core.log.events.clear();
    Import im = import_path(core, path);
    ASSERT_EQ(im.event_names(), std::vector<std::string>{"emit-error"}) << path;
    EXPECT_EQ(im.events[0].payload["message"],
              "the file is the store's own database file; choose another file")
        << path;
    // Each refused import leaves its own table empty, and the earlier sheet keeps its two rows.
    EXPECT_EQ(query(core.state.db.connection, "SELECT count(*) FROM \"" + im.table + "\""),
              Rows{{"0"}})
        << path;
    EXPECT_EQ(sheet.rows(core), (Rows{{"1.0", "a"}, {"2.0", "b"}})) << path;
    // Reading the absent journal path would have created it from the template, so it must still be
    // absent.
    EXPECT_FALSE(std::filesystem::exists(store + "-journal")) << path;
  }
  EXPECT_EQ(std::filesystem::file_size(store), size_before);
  // Another file of the folder is read as ever.
  core.log.events.clear();
  // Reuses in.csv, the earlier sheet's source, which is not one of the store's files.
  Import next = import_bytes(core, dir, "c\n");
  EXPECT_EQ(next.event_names(), std::vector<std::string>{"emit-open"});
  EXPECT_EQ(next.rows(core), (Rows{{"1.0", "c"}}));
}

TEST(ImportFile, LineEnds) {
  struct Case {
    std::string bytes;
    Rows rows;
  };
  // CR, LF and CRLF each end a line. A final line end adds no empty row: "x\n" and "a\r" each give
  // one row. An empty line between two ends is a row, as the second CR of "a\r\r" shows.
  const Case cases[] = {
      {"a\rb\nc\r\nd", {{"1.0", "a"}, {"2.0", "b"}, {"3.0", "c"}, {"4.0", "d"}}},
      {"x\n", {{"1.0", "x"}}},
      {"\na\n\nb", {{"1.0", ""}, {"2.0", "a"}, {"3.0", ""}, {"4.0", "b"}}},
      {"a\r", {{"1.0", "a"}}},
      {"a\r\r", {{"1.0", "a"}, {"2.0", ""}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    Core core;
    TempDir dir;
    Import im = import_bytes(core, dir, c.bytes);
    ASSERT_EQ(im.event_names(), std::vector<std::string>{"emit-open"});
    // An empty file makes no rows and adds no columns beyond the three fixed ones.
    if (c.rows.empty()) {
      EXPECT_EQ(column_names(core, im.table).size(), 3u);
      EXPECT_EQ(query(core.state.db.connection, "SELECT count(*) FROM \"" + im.table + "\""),
                Rows{{"0"}});
    } else {
      EXPECT_EQ(im.rows(core), c.rows);
    }
  }
}

TEST(ImportFile, LinesAcrossReads) {
  // CR the last byte of the first read and LF the first of the second; then a line of 3 MiB.
  std::string bytes(kImportChunkBytes - 1, 'a');
  bytes += "\r\nb\n";
  // 3 << 20 is 3,145,728 bytes, longer than one read, so this line has to be put together from
  // several reads.
  const std::string long_line(3 << 20, 'z');
  bytes += long_line + "\nc";
  Core core;
  TempDir dir;
  Import im = import_bytes(core, dir, bytes);
  EXPECT_EQ(im.rows(core, "ordinal, length(col_1), substr(col_1, 1, 1)"),
            (Rows{{"1.0", std::to_string(kImportChunkBytes - 1), "a"},
                  {"2.0", "1", "b"},
                  {"3.0", std::to_string(long_line.size()), "z"},
                  {"4.0", "1", "c"}}));
}

TEST(ImportFile, Utf16CrLfAcrossReads) {
  std::string bytes = "\xFF\xFE";
  while (bytes.size() < kImportChunkBytes - 2) bytes += std::string("a\0", 2);
  bytes += std::string("\r\0\n\0b\0\r\0", 8);  // CR unit ends the first read, LF starts the next
  Core core;
  TempDir dir;
  Import im = import_bytes(core, dir, bytes);
  // The first row holds the units between the mark and the CR: (N − 4) / 2 characters, which is
  // two for N = 8.
  EXPECT_EQ(im.rows(core, "ordinal, length(col_1), substr(col_1, 1, 1)"),
            (Rows{{"1.0", std::to_string((kImportChunkBytes - 4) / 2), "a"}, {"2.0", "1", "b"}}));
}

// A pipe can't be read at an offset: the file is read forward only, and the first two bytes,
// which choose how lines are cut, may come in separate reads.
TEST(ImportFile, NamedPipeReadForwardWithItsMarkSplitAcrossWrites) {
  Core core;
  TempDir dir;
  const std::string fifo = dir.file("pipe.csv");
  // Mode 0600 lets only the owner read and write the pipe.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    // Opening the write end blocks until the importer opens the read end. If the open fails, the
    // thread writes nothing.
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    // The first write is 0xFF alone and the second starts with 0xFE, so the UTF-16LE mark arrives
    // split. The second part is 13 bytes: FE plus six two-byte units.
    const std::string parts[] = {"\xFF", std::string("\xFE" "a\0,\0b\0\r\0\n\0c\0", 13)};
    for (const auto& part : parts) {
      (void)!::write(fd, part.data(), part.size());
      // The pause between writes makes it likely that the reader sees the two parts in separate
      // reads.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(fd);
  });
  Import im = import_path(core, fifo);
  // The thread is joined only after the import has finished, because the writer closing the pipe
  // is what ends the file.
  writer.join();
  EXPECT_EQ(im.event_names(), std::vector<std::string>{"emit-open"});
  // The second line has one field, so its missing col_2 reads as "".
  EXPECT_EQ(im.rows(core, "ordinal, col_1, col_2"), (Rows{{"1.0", "a", "b"}, {"2.0", "c", ""}}));
}

TEST(ImportFile, WideningFillingAndTypedValues) {
  Core core;
  TempDir dir;
  // The three lines have two, three and one field. The second line widens the table by col_3,
  // whose columns are appended after those of the first line.
  Import im = import_bytes(core, dir,
                           "12, 2024-01-02 \n"
                           "-3.50,x,1969-12-31 23:59:59\n"
                           "\"1,000\"\n");
  EXPECT_EQ(column_names(core, im.table),
            (std::vector<std::string>{"id", "ordinal", "deleted_at", "col_1", "col_2", "col_1_real",
                                      "col_2_real", "col_1_date", "col_2_date", "col_3",
                                      "col_3_real", "col_3_date"}));
  // Numbers land in _real ("12" as 12.0, "-3.50" as -3.5), and dates land in _date as Unix
  // seconds, with surrounding spaces ignored; one second before the epoch reads as -1. The first
  // row predates col_3 and keeps NULL there, while the third row, narrower than the table, gets ""
  // in col_2 and col_3. A quoted "1,000" is a single text field with no _real value.
  EXPECT_EQ(
      im.rows(core,
              "typeof(ordinal), col_1, col_2, col_3, col_1_real, col_2_real, col_3_real, "
              "col_1_date, typeof(col_2_date), col_2_date, col_3_date"),
      (Rows{{"real", "12", " 2024-01-02 ", "NULL", "12.0", "NULL", "NULL", "NULL", "integer",
             "1704153600", "NULL"},
            {"real", "-3.50", "x", "1969-12-31 23:59:59", "-3.5", "NULL", "NULL", "NULL", "null",
             "NULL", "-1"},
            {"real", "1,000", "", "", "NULL", "NULL", "NULL", "NULL", "null", "NULL", "NULL"}}));
  // One index per shadow column, besides the table's own three.
  Rows indexes = query(core.state.db.connection,
                       "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = '" +
                           im.table + "' ORDER BY name");
  // Three fields with two shadow columns each give the six extra indexes.
  EXPECT_EQ(indexes.size(), 3u + 6u);
  EXPECT_EQ(
      query(core.state.db.connection,
            "SELECT count(*) FROM sqlite_master WHERE name = 'index_" + im.table + "_col_3_date'"),
      Rows{{"1"}});
}

TEST(ImportFile, QuotedFieldsOverLineEnds) {
  Core core;
  TempDir dir;
  Import im = import_bytes(core, dir,
                           "a,\"x\r\ny\"\n"
                           "\"p\rq\",\"he said \"\"hi\"\"\"\n"
                           "\"\",\"\"\"\"\n"
                           "last,\"open\n");
  EXPECT_EQ(im.rows(core, "ordinal, col_1, col_2"), (Rows{{"2.0", "a", "x\r\ny"},
                                                          {"4.0", "p\rq", "he said \"hi\""},
                                                          {"5.0", "", "\""},
                                                          {"6.0", "last", "\"open"}}));
}

TEST(ImportFile, EncodingsWithAndWithoutByteOrderMarks) {
  struct Case {
    const char* name;
    std::string bytes;
    Rows rows;
  };
  // A UTF-8 mark is dropped only at the start of the file; a mark at the start of a later line
  // stays in the cell.
  const Case cases[] = {
      {"utf-8 bom",
       "\xEF\xBB\xBF"
       "a,\xE6\x9D\xB1\n\xEF\xBB\xBF"
       "b",
       {{"a", "東"},
        {"\xEF\xBB\xBF"
         "b",
         ""}}},
      {"utf-8", "\xE6\x9D\xB1,1\n\xE4\xBA\xAC,2", {{"東", "1"}, {"京", "2"}}},
      {"utf-16le bom",
       std::string("\xFF\xFE"
                   "A\0,\0B\0\n\0"
                   "C\0",
                   12),
       {{"A", "B"}, {"C", ""}}},
      {"utf-16be bom",
       std::string("\xFE\xFF\0A\0,\0B\0\r\0\n\0C", 14),
       {{"A", "B"}, {"C", ""}}},
      {"shift_jis", "\x93\xFA\x96\x7B,\x95\\\n\x82\xA0", {{"日本", "表"}, {"あ", ""}}},
      {"euc-jp", "\xC6\xFC\xCB\xDC,x\n\xA4\xA2", {{"日本", "x"}, {"あ", ""}}},
      // A header row of ASCII doesn't decide the encoding; the first non-ASCII line does.
      {"shift_jis after ascii",
       "id,name\n1,\x93\xFA\x96\x7B\n2,\x95\\",
       {{"id", "name"}, {"1", "日本"}, {"2", "表"}}},
      {"euc-jp after ascii", "id,name\n1,\xC6\xFC\xCB\xDC", {{"id", "name"}, {"1", "日本"}}},
      // Once decided, a later line in another encoding shows U+FFFD: here the Shift_JIS line
      // comes after the 2,048 bytes of UTF-8 that decide.
      {"utf-8 then shift_jis",
       "\xE6\x9D\xB1" + std::string(2100, 'a') + ",1\n\x93\xFA,2",
       {{"東" + std::string(2100, 'a'), "1"}, {"\xEF\xBF\xBD\xEF\xBF\xBD", "2"}}},
      // Within those bytes, every line tells: B0 A1 alone reads as Shift_JIS, C6 FC as EUC-JP.
      {"euc-jp told by its second line", "\xB0\xA1,1\n\xC6\xFC,2", {{"亜", "1"}, {"日", "2"}}},
  };
  for (const auto& c : cases) {
    Core core;
    TempDir dir;
    Import im = import_bytes(core, dir, c.bytes);
    ASSERT_EQ(im.event_names(), std::vector<std::string>{"emit-open"}) << c.name;
    // coalesce makes a NULL col_2 and an empty one compare alike.
    Rows rows = im.rows(core, "col_1, coalesce(col_2, '')");
    EXPECT_EQ(rows, c.rows) << c.name;
  }
}

// A sheet exported in a legacy encoding reads back as the same cells, whichever decoder the
// kana alone would leave the detection to.
TEST(ImportFile, LegacyExportsReadBack) {
  // Each sheet is imported from UTF-8, exported in the legacy encoding and imported again, and the
  // cells must match both times.
  const struct {
    const char* what;
    Rows cells;
  } sheets[] = {
      {"hiragana", {{"あ", ""}, {"い", ""}, {"う", ""}}},
      {"katakana", {{"カタカナ", "ア"}, {"ー", "ヴ"}}},
      {"mixed", {{"イベントアラームが有効です。", "ok"}, {"日本語", "ｶﾅ、かな"}, {"", "東京"}}},
  };
  for (const char* encoding : {"EUC-JP", "Shift-JIS"}) {
    for (const auto& sheet : sheets) {
      const std::string what = std::string(sheet.what) + " in " + encoding;
      Core core;
      TempDir dir;
      std::string csv;
      // Cells are joined with a bare comma, which works because no cell holds a comma, a quote or
      // a line end.
      for (const auto& row : sheet.cells) csv += row[0] + "," + row[1] + "\n";
      Import original = import_bytes(core, dir, csv);
      ASSERT_EQ(original.rows(core, "col_1, col_2"), sheet.cells) << what;
      const Json args = {{"table", original.table},
                         {"columns", {"col_1", "col_2"}},
                         {"filename", dir.file("out.csv")},
                         {"encoding", encoding},
                         {"limit", 0},
                         {"offset", 0}};
      // The export answers null and writes in workers; the wait below makes out.csv complete
      // before it is read back.
      EXPECT_TRUE(core.ok("invoke_export", args.dump()).is_null());
      testing::wait_for_workers();
      // The second import runs in the same core, into a new table.
      Import back = import_path(core, dir.file("out.csv"));
      EXPECT_EQ(back.rows(core, "col_1, col_2"), sheet.cells) << what;
    }
  }
}

TEST(ImportFile, SixHundredSixtyFiveColumnsAtMost) {
  {
    // Rows of 176 fields fill a multi-row INSERT up to the parameter limit only when each
    // row's ordinal is counted beside its 3 × 176 values.
    Core core;
    TempDir dir;
    std::string bytes;
    // 64 lines of 176 fields each, every field holding its line number. That is 3 × 176 = 528
    // values per row, plus the ordinal, for 529 parameters.
    for (int line = 1; line <= 64; ++line) {
      for (int field = 1; field <= 176; ++field)
        bytes += std::to_string(line) + (field < 176 ? "," : "\n");
    }
    Import wide = import_bytes(core, dir, bytes);
    ASSERT_EQ(wide.event_names(), std::vector<std::string>{"emit-open"})
        << wide.events[0].payload.dump().substr(0, 200);
    // The sum of 1 to 64 is 2,080 for both the ordinal and col_1_real. max(col_176) compares text,
    // so "9" is larger than "64".
    EXPECT_EQ(query(core.state.db.connection,
                    "SELECT count(*), sum(ordinal), sum(col_1_real), max(col_176) FROM \"" +
                        wide.table + "\""),
              (Rows{{"64", "2080.0", "2080.0", "9"}}));
  }
  {
    Core core;
    TempDir dir;
    // 664 commas make 665 fields, so the table has 3 + 3 × 665 = 1,998 columns, under the 2,000
    // that the failing case below reaches.
    Import ok = import_bytes(core, dir, std::string(664, ',') + "\n1");
    ASSERT_EQ(ok.event_names(), std::vector<std::string>{"emit-open"});
    EXPECT_EQ(column_names(core, ok.table).size(), 3u + 3u * 665u);
  }
  Core core;
  TempDir dir;
  // 665 commas make 666 fields, whose columns would number 3 + 3 × 666 = 2,001.
  Import wide = import_bytes(core, dir, std::string(665, ','));
  ASSERT_EQ(wide.event_names(), std::vector<std::string>{"emit-error"});
  EXPECT_TRUE(
      wide.events[0].payload["message"].get<std::string>().starts_with("too many columns on "))
      << wide.events[0].payload;
  std::vector<std::string> names = column_names(core, wide.table);
  // The columns added before the failure stay: the text columns col_1 to col_666 at positions 3 to
  // 668, then col_1_real to col_666_real, then the _date columns up to col_665_date. That gives 3
  // + 666 + 666 + 665 = 2,000.
  ASSERT_EQ(names.size(), 2000u);
  EXPECT_EQ(names[3 + 665], "col_666");
  EXPECT_EQ(names.back(), "col_665_date");
  EXPECT_EQ(std::count(names.begin(), names.end(), "col_666_real"), 1);
}

// The failing line is in the second batch: the last one, or one with full batches after it,
// which are read (and may be handed over) before the failure is known, and must not be written.
TEST(ImportFile, AFailureKeepsTheCommittedBatches) {
  for (int lines_after : {0, 3000}) {
    Core core;
    TempDir dir;
    std::string bytes;
    for (int i = 1; i <= 1500; ++i) bytes += std::to_string(i) + "\n";
    bytes += std::string(665, ',') + "\n";
    for (int i = 0; i < lines_after; ++i) bytes += "9999\n";
    Import im = import_bytes(core, dir, bytes);
    // emit-first comes with the first committed batch, and the error then takes the place of
    // emit-open.
    EXPECT_EQ(im.event_names(), (std::vector<std::string>{"emit-first", "emit-error"}));
    EXPECT_EQ(query(core.state.db.connection,
                    "SELECT count(*), max(ordinal), max(col_1_real) FROM \"" + im.table + "\""),
              (Rows{{"1000", "1000.0", "1000.0"}}))
        << lines_after;
    // The index left for after loading is still made for the rows that stay.
    EXPECT_EQ(query(core.state.db.connection,
                    "SELECT count(*) FROM sqlite_master WHERE name = 'index_" + im.table +
                        "_col_1_real'"),
              Rows{{"1"}});
  }
}

TEST(ImportFile, ShadowIndexesAndTheStoreAfterLoading) {
  Core core;
  TempDir dir;
  // The temporary table and the setting are made before the import, so that the end of the test
  // can check they survive it.
  ASSERT_TRUE(with_store(core.state.db.connection, [](LockedStore& st) {
    // Temporary storage as every sheet's creation sets it, so the import itself changes nothing.
    return execute_batch(st.db,
                         "PRAGMA temp_store = MEMORY; CREATE TEMP TABLE kept (v); "
                         "INSERT INTO kept VALUES (7);");
  }));
  // Column 1 holds numbers from the first batch on; column 2 only after it.
  std::string bytes;
  for (int i = 1; i <= 2500; ++i) {
    bytes += std::to_string(2500 - i) + "," +
             (i > 1000 ? "2024-01-0" + std::to_string(i % 9 + 1) : "x") + "\n";
  }
  Import im = import_bytes(core, dir, bytes);
  ASSERT_EQ(im.event_names(), (std::vector<std::string>{"emit-first", "emit-open"}));
  const auto& db = core.state.db.connection;
  Rows names = query(db,
                     "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE "
                     "'index_%' ORDER BY name");
  // Exactly four shadow indexes exist, including those of col_2, whose values change kind only
  // after the first batch.
  EXPECT_EQ(names.size(), 4u);
  for (const char* col : {"col_1_real", "col_1_date", "col_2_real", "col_2_date"}) {
    EXPECT_EQ(query(db, "SELECT count(*) FROM sqlite_master WHERE name = 'index_" + im.table + "_" +
                            col + "'"),
              Rows{{"1"}})
        << col;
  }
  EXPECT_EQ(query(db, "SELECT min(col_1_real), max(col_1_real), count(col_2_date) FROM \"" +
                          im.table + "\""),
            (Rows{{"0.0", "2499.0", "1500"}}));
  // Building the indexes leaves the connection's temporary tables and settings as they were.
  EXPECT_EQ(query(db, "SELECT v FROM temp.kept"), Rows{{"7"}});
  // A temp_store value of 2 is MEMORY, as set before the import.
  EXPECT_EQ(query(db, "PRAGMA temp_store"), Rows{{"2"}});
}

// The line step driven directly, to see what each line does.
struct Step {
  Core core;
  ImportContext ctx;
  // Builds an ImportContext by hand on a fresh sheet table, so that import_csv_line can be driven
  // without invoke_open.
  Step() {
    ctx.connection = core.state.db.connection;
    ctx.table = "Tstep0001";
    ctx.app = core.state.app;
    EXPECT_TRUE(create_sheet_table(ctx.connection, ctx.table));
  }
  // count(*) is read back as text.
  std::string count() { return query(ctx.connection, "SELECT count(*) FROM Tstep0001")[0][0]; }
  // Counts the logged events of one name, taken from a snapshot.
  std::size_t events(const std::string& name) {
    auto all = core.log.snapshot();
    return std::count_if(all.begin(), all.end(), [&](const Event& e) { return e.name == name; });
  }
};

TEST(ImportLine, BatchesOfAThousandLinesAndOneFirstEvent) {
  Step s;
  // The first 999 lines stay queued, so nothing is written and no first event is sent.
  for (int i = 1; i <= 999; ++i) ASSERT_TRUE(import_csv_line(s.ctx, std::to_string(i), "\n"));
  EXPECT_EQ(s.count(), "0");
  EXPECT_EQ(s.events("emit-first"), 0u);
  // The thousandth line writes the batch and sends emit-first.
  ASSERT_TRUE(import_csv_line(s.ctx, "1000", "\n"));
  EXPECT_EQ(s.count(), "1000");
  EXPECT_EQ(s.events("emit-first"), 1u);
  // Line 2,000 ends inside quotes: it queues nothing, so the batch waits for line 3,000.
  for (int i = 1001; i <= 1999; ++i) ASSERT_TRUE(import_csv_line(s.ctx, "x", "\n"));
  ASSERT_TRUE(import_csv_line(s.ctx, "\"open", "\n"));
  EXPECT_EQ(s.count(), "1000");
  // The quoted record joins its two lines with the first line's end, "\n", not with this line's
  // "\r\n".
  ASSERT_TRUE(import_csv_line(s.ctx, "y\"", "\r\n"));
  for (int i = 2002; i <= 2999; ++i) ASSERT_TRUE(import_csv_line(s.ctx, "x", "\n"));
  EXPECT_EQ(s.count(), "1000");
  ASSERT_TRUE(import_csv_line(s.ctx, "x", "\n"));
  EXPECT_EQ(s.count(), "2999");
  EXPECT_EQ(s.events("emit-first"), 1u);
  // A line with no end is the file's last. Only finish_csv_import writes it and sends emit-open.
  ASSERT_TRUE(import_csv_line(s.ctx, "tail", ""));
  EXPECT_EQ(s.events("emit-open"), 0u);
  ASSERT_TRUE(finish_csv_import(s.ctx));
  EXPECT_EQ(s.count(), "3000");
  EXPECT_EQ(s.events("emit-open"), 1u);
  // The joined record takes ordinal 2,001, the line where it ends, so no row has ordinal 2,000.
  EXPECT_EQ(query(s.ctx.connection,
                  "SELECT ordinal, col_1 FROM Tstep0001 WHERE ordinal >= 1999 AND ordinal <= 2002 "
                  "OR ordinal = 3001 ORDER BY id"),
            (Rows{{"1999.0", "x"}, {"2001.0", "open\ny"}, {"2002.0", "x"}, {"3001.0", "tail"}}));
}

TEST(ImportLine, ShortImportSendsNoFirstEvent) {
  Step s;
  // A single line followed by finish: the only write happens in finish, and no emit-first is sent.
  ASSERT_TRUE(import_csv_line(s.ctx, "a", ""));
  ASSERT_TRUE(finish_csv_import(s.ctx));
  EXPECT_EQ(s.events("emit-first"), 0u);
  EXPECT_EQ(s.events("emit-open"), 1u);
}

TEST(ImportLine, AFailedBatchIsRolledBack) {
  Step s;
  for (int i = 1; i <= 999; ++i) ASSERT_TRUE(import_csv_line(s.ctx, "v", "\n"));
  // Dropping the table under the import makes the batch's inserts fail.
  ASSERT_TRUE(with_store(s.ctx.connection, [](LockedStore& st) {
    return execute(st.db, "ALTER TABLE Tstep0001 RENAME TO Tother");
  }));
  // The thousandth line starts the batch's write, and the write fails.
  Status failed = import_csv_line(s.ctx, "v", "\n");
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("no such table: ")) << failed.error();
  // The failed batch leaves no rows in the renamed table.
  EXPECT_EQ(query(s.ctx.connection, "SELECT count(*) FROM Tother"), Rows{{"0"}});
  // The store stays usable: no transaction is left open.
  EXPECT_TRUE(with_store(s.ctx.connection,
                         [](LockedStore& st) { return execute(st.db, "BEGIN DEFERRED; "); }));
  // The first event is sent only after a batch commits.
  EXPECT_EQ(s.events("emit-first"), 0u);
}

}  // namespace
}  // namespace orvel
