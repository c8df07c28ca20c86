#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "base/sql_text.h"
#include "db_manager.h"
#include "sheet_support.h"

namespace orvel {
namespace {

using testing::console;
using testing::Core;
using testing::TempDir;

const char kStoreText[] = "the file is the store's own database file; choose another file";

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

// A file system of 1 MiB of its own inside a test's folder, for a folder with no room left.
// Mounting one takes root and a machine that allows it; `mounted` tells.
struct SmallFileSystem {
  std::string path;
  bool mounted = false;
  explicit SmallFileSystem(std::string where) : path(std::move(where)) {
    std::filesystem::create_directory(path);
    mounted = ::geteuid() == 0 && ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~SmallFileSystem() {
    if (mounted) ::umount2(path.c_str(), MNT_DETACH);
  }
  // Takes every block that is left.
  void fill() {
    const int fd = ::open((path + "/fill").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, "f", 1) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);
  }
};

void make_database(const std::string& file, const std::string& sql) {
  sqlite3* f = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &f), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(f, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(f);
}

// SQLite keeps a database's journal beside it under its name and a suffix; a store whose file
// has that name would be taken for the journal, and deleted or overwritten, by a move to the
// shorter name. Every such move is refused whatever is at that name and however the move
// names it, and the store goes on, on its own file, whole.
TEST(Store, AMoveNeverTakesTheStoresFileForAnothersSideFile) {
  enum class X { kAbsent, kDatabase, kCsv, kAbsentInAFullFolder };
  const struct {
    const char* what;
    X x;
  } places[] = {{"x absent", X::kAbsent},
                {"x a database", X::kDatabase},
                {"x a CSV file", X::kCsv},
                {"x absent in a folder with no room left", X::kAbsentInAFullFolder}};
  bool full_folder_tried = false;
  for (const std::string suffix : {"-wal", "-journal", "-shm"}) {
    for (const auto& place : places) {
      for (const std::string form : {"path", "URI", "link in another folder"}) {
        // The store's file named x + suffix, or named otherwise with x + suffix a hard link.
        for (const bool hard_link : {false, true}) {
          const std::string what = std::string(place.what) + ", x" + suffix + " the store" +
                                   (hard_link ? " by a hard link" : "") + ", named by " + form;
          TempDir dir;
          std::optional<SmallFileSystem> fs;
          std::string folder = dir.path;
          if (place.x == X::kAbsentInAFullFolder) {
            fs.emplace(dir.file("fs"));
            if (!fs->mounted) continue;
            full_folder_tried = true;
            folder = fs->path;
          }
          const std::string x = folder + "/x";
          const std::string store = hard_link ? folder + "/s.db" : x + suffix;
          std::string target = x;
          if (form == "URI") target = "file:" + x;
          if (form == "link in another folder") {
            std::filesystem::create_directory(dir.file("other"));
            target = dir.file("other/l");
            ASSERT_EQ(::symlink(x.c_str(), target.c_str()), 0);
          }
          // Made first: SQLite, making a database, deletes a side file that it finds beside it.
          if (place.x == X::kDatabase) {
            make_database(x, "CREATE TABLE theirs (a); INSERT INTO theirs VALUES (1);");
          }
          if (place.x == X::kCsv) std::ofstream(x) << "a,b\n";
          const bool x_exists = std::filesystem::exists(x);
          const std::string x_before = read_file(x);
          std::string table;
          {
            Core core;
            ASSERT_TRUE(core.call("invoke_to_file_base", Json{{"file", store}}.dump()).ok) << what;
            table = testing::blank_sheet(core, 1, 2);
            ASSERT_TRUE(
                testing::update(core, table,
                                {"UPDATE \"" + table + "\" SET col_1 = 'kept' WHERE id = 1"})
                    .ok);
            if (hard_link) {
              ASSERT_EQ(::link(store.c_str(), (x + suffix).c_str()), 0) << what;
            }
            if (fs) fs->fill();

            EXPECT_EQ(core.err("invoke_to_file_base", Json{{"file", target}}.dump()), kStoreText)
                << what;
            EXPECT_EQ(
                console(core, "SELECT group_concat(col_1, '|') FROM \"" + table + "\"").dump(),
                R"([["kept|"]])")
                << what;
            // The sheet's worker lets go of the store after its last event.
            testing::wait_for_workers();
          }
          // The program has ended; the store's file holds it whole, and x is as it was.
          testing::expect_store_file_holds(
              store, "SELECT group_concat(col_1, '|') FROM \"" + table + "\"", "kept|");
          // Opened as a database, x would take the store's file for its journal: its bytes tell.
          EXPECT_EQ(std::filesystem::exists(x), x_exists) << what;
          EXPECT_EQ(read_file(x), x_before) << what;
        }
      }
    }
  }
  if (!full_folder_tried) GTEST_SKIP() << "no small file system could be mounted for a full folder";
}

// A file that an import reads is no more a side file for the store than the store's own: the
// store's copy would be read back into it, and the file lost. Once the import has ended, the
// move goes ahead.
TEST(Store, AMoveRefusesAFileWhoseSideFileIsBeingImported) {
  TempDir dir;
  Core core;
  const std::string fifo = dir.file("y-wal");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Json table = core.ok("invoke_open", Json{{"file", fifo}}.dump());
  const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += "v\n";
  ASSERT_EQ(::write(writer, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  ASSERT_TRUE(core.log.wait_for("emit-first"));  // the import is reading
  EXPECT_EQ(core.err("invoke_to_file_base", Json{{"file", dir.file("y")}}.dump()),
            "the file is being imported; choose another file");
  EXPECT_FALSE(std::filesystem::exists(dir.file("y")));
  ::close(writer);
  ASSERT_TRUE(core.log.wait_for("emit-open", &table));
  EXPECT_TRUE(core.ok("invoke_to_file_base", Json{{"file", dir.file("y")}}.dump()).is_null());
  EXPECT_EQ(console(core, "SELECT count(*) FROM \"" + table.get<std::string>() + "\"").dump(),
            R"([["1000"]])");
}

// A URI can name a place that takes the copy and can't read it back: an in-memory VFS given a
// store in WAL mode. The move fails there, and the old store answers every later command.
TEST(Store, AMoveToAPlaceThatCannotReadItFailsAndTheOldStoreGoesOn) {
  TempDir dir;
  Core core;
  const std::string store = dir.file("store.db");
  ASSERT_TRUE(core.call("invoke_to_file_base", Json{{"file", store}}.dump()).ok);
  const std::string t = testing::blank_sheet(core, 1, 2);  // a sheet puts the store in WAL mode
  ASSERT_TRUE(
      testing::update(core, t, {"UPDATE \"" + t + "\" SET col_1 = 'kept' WHERE id = 1"}).ok);
  EXPECT_EQ(core.err("invoke_to_file_base", R"({"file":"file:/m1?vfs=memdb"})"),
            "unable to open database file");
  const std::string all = "SELECT group_concat(col_1, '|') FROM \"" + t + "\"";
  EXPECT_EQ(console(core, all).dump(), R"([["kept|"]])");
  ASSERT_TRUE(
      testing::update(core, t, {"UPDATE \"" + t + "\" SET col_1 = 'later' WHERE id = 2"}).ok);
  EXPECT_EQ(console(core, "SELECT file FROM pragma_database_list").dump(),
            Json::array({Json::array({store})}).dump());
  EXPECT_TRUE(core.ok("invoke_to_memory_base").is_null());
  EXPECT_EQ(console(core, all).dump(), R"([["kept|later"]])");
  EXPECT_TRUE(core.ok("invoke_to_file_base", Json{{"file", dir.file("next.db")}}.dump()).is_null());
  EXPECT_EQ(console(core, all).dump(), R"([["kept|later"]])");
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
