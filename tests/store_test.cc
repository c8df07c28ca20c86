#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "db_manager.h"
#include "base/sql_text.h"
#include "test_support.h"

namespace orvel {
namespace {

using testing::Core;
using testing::TempDir;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs SQL on the store, as a unit of work, and returns the text of column 0 of every row.
std::vector<std::string> query(const DbManager& db, const std::string& sql) {
  auto rows = with_store(db.connection, [&](LockedStore& s) -> Result<std::vector<std::string>> {
    auto stmt = prepare_single(s.db, sql);
    if (!stmt) return std::move(stmt).take_error();
    std::vector<std::string> out;
    while (sqlite3_step(stmt->get()) == SQLITE_ROW) {
      auto t = sqlite3_column_text(stmt->get(), 0);
      out.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
    }
    return out;
  });
  EXPECT_TRUE(rows.ok()) << rows.error();
  return rows.ok() ? rows.value() : std::vector<std::string>{};
}

void run(const DbManager& db, const std::string& sql) {
  auto r = with_store(db.connection, [&](LockedStore& s) { return execute_batch(s.db, sql); });
  ASSERT_TRUE(r.ok()) << r.error();
}

TEST(Store, IsSQLiteNewEnoughAndThreadSafe) {
  EXPECT_GE(sqlite3_libversion_number(), 3050002);
  EXPECT_NE(sqlite3_threadsafe(), 0);
}

TEST(Store, MovesMemoryToFileToMemoryWithEverythingKept) {
  TempDir dir;
  Core core;
  const DbManager& db = core.state.db;
  run(db,
      "CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, ordinal REAL, deleted_at INTEGER);"
      "INSERT INTO t (ordinal, deleted_at) VALUES (1.5, NULL), (0.5, 42);");
  std::string file = dir.file("store.db");
  EXPECT_TRUE(core.ok("invoke_to_file_base", R"({"file":")" + file + R"("})").is_null());
  EXPECT_EQ(query(db, "PRAGMA database_list")[0], "0");
  run(db, "INSERT INTO t (ordinal) VALUES (9)");
  EXPECT_TRUE(core.ok("invoke_to_memory_base").is_null());
  run(db, "INSERT INTO t (ordinal) VALUES (10)");
  EXPECT_EQ(query(db, "SELECT id || ':' || ordinal || ':' || ifnull(deleted_at, '-') FROM t"),
            (std::vector<std::string>{"1:1.5:-", "2:0.5:42", "3:9.0:-", "4:10.0:-"}));
  // The file keeps the state of the moment the store left it.
  sqlite3* f = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &f), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(f, "SELECT count(*) FROM t", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), 3);
  sqlite3_finalize(s);
  sqlite3_close(f);
  // Memory to memory is a fresh copy with the same content.
  EXPECT_TRUE(core.ok("invoke_to_memory_base").is_null());
  EXPECT_EQ(query(db, "SELECT count(*) FROM t")[0], "4");
}

TEST(Store, FailedMovesLeaveTheStoreAsItWas) {
  TempDir dir;
  Core core;
  const DbManager& db = core.state.db;
  run(db, "CREATE TABLE t (x); INSERT INTO t VALUES (1);");

  std::string missing = dir.file("no/such/folder/x.db");
  EXPECT_EQ(core.err("invoke_to_file_base", R"({"file":")" + missing + R"("})"),
            "unable to open database file: " + missing);

  std::string csv = dir.file("data.csv");
  std::ofstream(csv) << "a,b,c\n1,2,3\n";
  std::string before = read_file(csv);
  EXPECT_EQ(core.err("invoke_to_file_base", R"({"file":")" + csv + R"("})"),
            "file is not a database");
  EXPECT_EQ(read_file(csv), before);

  EXPECT_EQ(core.err("invoke_to_file_base", R"({"file":"a\u0000b.db"})"),
            "nul byte found in provided data at position: 1");

  EXPECT_EQ(query(db, "SELECT x FROM t"), std::vector<std::string>{"1"});
  EXPECT_EQ(query(db, "PRAGMA database_list").size(), 1u);
  EXPECT_EQ(query(db, "SELECT file FROM pragma_database_list")[0], "");  // still in memory
}

TEST(Store, ReplacesTheContentOfAnotherProgramsDatabase) {
  TempDir dir;
  std::string file = dir.file("other.db");
  sqlite3* f = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &f), SQLITE_OK);
  sqlite3_exec(f, "CREATE TABLE theirs (a); INSERT INTO theirs VALUES (1);", nullptr, nullptr,
               nullptr);
  sqlite3_close(f);
  Core core;
  run(core.state.db, "CREATE TABLE ours (b);");
  EXPECT_TRUE(core.ok("invoke_to_file_base", R"({"file":")" + file + R"("})").is_null());
  EXPECT_EQ(query(core.state.db, "SELECT name FROM sqlite_schema"),
            std::vector<std::string>{"ours"});
}

TEST(Store, AnExceptionWhileHoldingTheLockBreaksIt) {
  Core core;
  const DbManager& db = core.state.db;
  // Failures that are values leave the lock usable.
  auto failed = with_store(db.connection, [](LockedStore&) -> Status { return error("no"); });
  EXPECT_EQ(failed.error(), "no");
  EXPECT_TRUE(core.ok("invoke_to_memory_base").is_null());

  auto thrown =
      with_store(db.connection, [](LockedStore&) -> Status { throw std::runtime_error("boom"); });
  EXPECT_EQ(thrown.error(), "boom");
  EXPECT_EQ(core.err("invoke_to_memory_base"), kPoisonedLockText);
  EXPECT_EQ(core.err("invoke_to_file_base", R"({"file":"/tmp/x.db"})"), kPoisonedLockText);
  auto custom = with_store(
      db.connection, [](LockedStore&) { return ok_status(); }, "Failed to lock connection");
  EXPECT_EQ(custom.error(), "Failed to lock connection");
}

}  // namespace
}  // namespace orvel
