// Careless and hostile requests: each is answered, loses nothing, and the core answers the next
// request as before.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <sstream>
#include <thread>

#include "failing_alloc.h"
#include "sheet_support.h"

namespace orvel {
namespace {

using testing::blank_sheet;
using testing::console;
using testing::Core;
using testing::TempDir;
using testing::update;

std::string q(const std::string& t) { return "\"" + t + "\""; }

// The core still answers, and the store is whole.
void expect_answers(Core& core) { EXPECT_EQ(console(core, "SELECT 1").dump(), R"([["1"]])"); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string args_with(const std::string& key, const Json& value) {
  Json args = Json::object();
  args[key] = value;
  return args.dump();
}

TEST(HostileStatements, NulBytesAndLongTextsAreAnsweredAndRunNothing) {
  Core core;
  std::string t = blank_sheet(core, 1, 1);
  const std::string edit = "UPDATE " + q(t) + " SET col_1 = 'x'";
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "SELECT 1;";
  std::string empties = "SELECT 1;";
  for (int i = 0; i < 100000; ++i) empties += " ; -- c\n";
  const std::string nul(1, '\0');
  struct Case {
    std::string sql;
    std::string text;  // the error; empty: the statement runs
  } cases[] = {
      {edit + nul, "Multiple statements provided"},
      {edit + ";" + nul + "SELECT 2", "Multiple statements provided"},
      {edit + "; " + nul, "Multiple statements provided"},
      {nul + edit, "Multiple statements provided"},
      {many, "Multiple statements provided"},
      // Only the first further statement is prepared.
      {edit + "; SELECT 2; SELEC 3", "Multiple statements provided"},
      {edit + "; SELEC 2", "near \"SELEC\": syntax error in  SELEC 2 at offset 1"},
      {"UPDATE " + q(t) + " SET col_1 = 'a" + nul + "b'",
       "unrecognized token: \"'a\" in UPDATE " + q(t) + " SET col_1 = 'a" + nul + "b' at offset " +
           std::to_string(("UPDATE " + q(t) + " SET col_1 = ").size())},
  };
  for (const auto& c : cases) {
    const std::string what = c.sql.substr(0, 40);
    EXPECT_EQ(console(core, c.sql), Json(c.text)) << what;
    Reply r = update(core, t, {c.sql});
    EXPECT_EQ(r.text, c.text) << what;
    EXPECT_EQ(console(core, "SELECT col_1 FROM " + q(t)).dump(), R"([[""]])") << what;
    expect_answers(core);
  }
  // Empty statements and comments after the first are stepped over, however many.
  EXPECT_EQ(console(core, empties).dump(), R"([["1"]])");
}

TEST(HostileStatements, TransactionStatementsInAListOfChangesAreRefused) {
  Core core;
  TempDir dir;
  std::string t = blank_sheet(core, 1, 1);
  const std::string edit = "UPDATE " + q(t) + " SET col_1 = 'x'";
  const std::string refused = "Transaction statements are not allowed in a list of changes: ";
  struct Case {
    std::vector<std::string> list;
    std::string text;
  } cases[] = {
      {{edit, "COMMIT", "UPDATE nosuch SET a = 1"}, refused + "COMMIT"},
      {{edit, "SAVEPOINT orvel_update", edit}, refused + "SAVEPOINT"},
      {{edit, "RELEASE orvel_update"}, refused + "RELEASE"},
      {{edit, "ROLLBACK TO orvel_update"}, refused + "ROLLBACK"},
      {{edit, " /* a */ -- b\n begin immediate"}, refused + "BEGIN"},
      {{edit, "end transaction"}, refused + "END"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update(core, t, c.list).text, c.text) << c.list[1];
    EXPECT_EQ(console(core, "SELECT col_1 FROM " + q(t)).dump(), R"([[""]])") << c.list[1];
  }
  // No transaction of a list stays open: the next list commits and the store can move.
  ASSERT_TRUE(update(core, t, {edit}).ok);
  const std::string file = dir.file("store.db");
  ASSERT_TRUE(core.call("invoke_to_file_base", args_with("file", file)).ok);
  EXPECT_EQ(console(core, "SELECT col_1 FROM " + q(t)).dump(), R"([["x"]])");
}

TEST(HostileStatements, ConsoleRealsAreShortestDigitsWrittenOut) {
  Core core;
  struct Case {
    const char* sql;
    std::string text;
  } cases[] = {
      {"SELECT 1e23", "1" + std::string(23, '0')},
      {"SELECT -1.5e300", "-15" + std::string(299, '0')},
      {"SELECT 123456789012345678901234567890.0", "12345678901234568" + std::string(13, '0')},
      {"SELECT 9007199254740993.0", "9007199254740992"},
      {"SELECT 1.7976931348623157e308", "17976931348623157" + std::string(292, '0')},
      {"SELECT 5e-324", "0." + std::string(323, '0') + "5"},
      {"SELECT 1234.5e-10", "0.00000012345"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(console(core, c.sql), Json::array({Json::array({c.text})})) << c.sql;
  }
}

TEST(HostilePaths, NulInTheImportPathIsRefusedWithoutATable) {
  Core core;
  TempDir dir;
  const std::string path = dir.file("a.csv");
  { std::ofstream(path) << "1,2\n"; }
  EXPECT_EQ(core.err("invoke_open", args_with("file", path + std::string(1, '\0') + "x")),
            "nul byte found in provided data at position: " + std::to_string(path.size()));
  testing::wait_for_workers();
  EXPECT_TRUE(core.log.snapshot().empty());
  EXPECT_EQ(console(core, "SELECT count(*) FROM sqlite_schema").dump(), R"([["0"]])");
}

Json export_args(const std::string& filename, const std::string& table) {
  Json args = Json::object();
  args["filename"] = filename;
  args["table"] = table;
  args["columns"] = Json::array({"col_1"});
  args["limit"] = 0;
  args["offset"] = 0;
  return args;
}

TEST(HostilePaths, NothingWritesOverTheStoreFile) {
  Core core;
  TempDir dir;
  std::string t = blank_sheet(core, 1, 2);
  const std::string store = dir.file("store.db");
  ASSERT_TRUE(core.call("invoke_to_file_base", args_with("file", store)).ok);
  const std::string before = read_file(store);
  // The same file by three names: as given, through a link, through a "." in the path.
  const std::string link = dir.file("link.db");
  ASSERT_EQ(::symlink(store.c_str(), link.c_str()), 0);
  const std::string dotted = dir.path + "/./store.db";
  const std::string text = "the file is the store's own database file; choose another file";
  for (const auto& name : {store, link, dotted}) {
    EXPECT_EQ(core.err("invoke_export", export_args(name, t).dump()), text) << name;
    EXPECT_EQ(core.err("invoke_to_file_base", args_with("file", name)), text) << name;
    EXPECT_EQ(core.err("invoke_to_file_base", args_with("file", "file:" + name)), text) << name;
  }
  testing::wait_for_workers();
  EXPECT_EQ(read_file(store), before);
  EXPECT_TRUE(core.ok("invoke_info", args_with("table", t))["total"] == 2);
  // Another file is written as usual, and the store moves on.
  const std::string out = dir.file("out.csv");
  ASSERT_TRUE(core.call("invoke_export", export_args(out, t).dump()).ok);
  ASSERT_TRUE(core.log.wait_for("emit-finish"));
  EXPECT_EQ(read_file(out), "\xEF\xBB\xBF\"\"\r\n\"\"\r\n");
  ASSERT_TRUE(core.call("invoke_to_memory_base").ok);
  ASSERT_TRUE(core.call("invoke_to_file_base", args_with("file", store)).ok);
}

TEST(HostilePaths, NothingWritesOverAFileBeingImported) {
  Core core;
  TempDir dir;
  const std::string fifo = dir.file("pipe.csv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Json table = core.ok("invoke_open", args_with("file", fifo));
  // The import waits at the pipe until it is opened for writing: it is reading it now.
  const int fd = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::string text = "the file is being imported; choose another file";
  // The worker marks the file once it has it open; give it that moment.
  for (int i = 0; i < 200; ++i) {
    Reply r = core.call("invoke_export", export_args(fifo, table.get<std::string>()).dump());
    if (!r.ok) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(core.err("invoke_export", export_args(fifo, table.get<std::string>()).dump()), text);
  EXPECT_EQ(core.err("invoke_to_file_base", args_with("file", fifo)), text);
  ASSERT_EQ(::write(fd, "a,b\n", 4), 4);
  ::close(fd);
  ASSERT_TRUE(core.log.wait_for("emit-open", &table));
  EXPECT_EQ(console(core, "SELECT col_1, col_2 FROM " + q(table.get<std::string>())).dump(),
            R"([["a","b"]])");
}

// Runs `name` with every allocation of this thread failing in turn, the first, the second, …:
// each answer is the command's own or "out of memory", and `check` finds the store as it must
// be. Ends when a run makes fewer allocations than the failure waits for.
template <typename Check>
void sweep_failing_allocations(Core& core, const std::string& name, const std::string& args,
                               Check check) {
  auto parsed = parse_json(args);
  ASSERT_TRUE(parsed.ok());
  for (long n = 1; n < 100000; ++n) {
    Reply got{false, "no reply"};
    testing::fail_allocation_after(n);
    try {
      dispatch_command(
          name, *parsed, [&](Reply r) { got = std::move(r); }, core.state);
    } catch (const std::bad_alloc&) {
      ADD_FAILURE() << "out of memory escaped the command at allocation " << n;
    }
    const bool failed = !testing::disarm_failing_allocation();
    if (failed) {
      EXPECT_TRUE(got.ok || got.text == "out of memory") << n << ": " << got.text;
    }
    check(got, n);
    if (!failed) return;
  }
  ADD_FAILURE() << "the sweep did not end";
}

TEST(HostileMemory, OutOfMemoryAnswersAndKeepsTheLockUsable) {
  Core core;
  TempDir dir;
  std::string t = blank_sheet(core, 2, 30);
  const std::string reset =
      "UPDATE " + q(t) +
      " SET col_1 = 'a text too long to be kept inline, row ' || id, col_2 = id, col_2_real = id";
  ASSERT_TRUE(update(core, t, {reset}).ok);
  const std::string page = R"({"table":")" + t +
                           R"(","columns":["col_1","col_2"],"offset":0,"limit":0,)"
                           R"("order":{"col_2_real":"desc"},"filters":[]})";
  const Reply full = core.call("invoke_select", page);
  ASSERT_TRUE(full.ok);
  sweep_failing_allocations(core, "invoke_select", page, [&](const Reply& got, long n) {
    if (got.ok) {
      EXPECT_EQ(got.text, full.text) << n;
    }
    EXPECT_EQ(core.call("invoke_select", page).text, full.text) << n;
  });
  const std::string rows = "SELECT id, col_1 FROM " + q(t) + " ORDER BY id";
  const Json before = console(core, rows);
  sweep_failing_allocations(
      core, "invoke_query_console", args_with("query", rows),
      [&](const Reply&, long n) { EXPECT_EQ(console(core, rows), before) << n; });
  // A list of changes is undone whole, inside a transaction the console left open too.
  const std::vector<std::string> list = {"UPDATE " + q(t) + " SET col_1 = 'a'",
                                         "UPDATE " + q(t) + " SET col_2 = 'b'"};
  Json args = Json::object();
  args["table"] = t;
  args["list"] = list;
  for (bool outer : {false, true}) {
    if (outer) console(core, "BEGIN");
    sweep_failing_allocations(core, "invoke_update", args.dump(), [&](const Reply& got, long n) {
      // All or nothing; a failure found after the list committed may still say so.
      const Json now = console(core, "SELECT DISTINCT col_1, col_2 FROM " + q(t));
      if (now.dump() == R"([["a","b"]])") {
        console(core, reset);
      } else {
        EXPECT_FALSE(got.ok) << n;
        EXPECT_EQ(console(core, rows), before) << n;
      }
    });
    if (outer) {
      EXPECT_EQ(console(core, "COMMIT"), Json::array());
    }
  }
  // The store reads, and moves, as before.
  EXPECT_EQ(core.call("invoke_select", page).text, full.text);
  ASSERT_TRUE(core.call("invoke_to_file_base", args_with("file", dir.file("s.db"))).ok);
  EXPECT_EQ(core.call("invoke_select", page).text, full.text);
}

}  // namespace
}  // namespace orvel
