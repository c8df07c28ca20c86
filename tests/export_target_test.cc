// What an export leaves at its target: the old file untouched until a whole export replaces it,
// never the store's files, and devices and pipes written as they stand.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <dlfcn.h>
#include <sqlite3.h>

#include "sheet_support.h"

namespace orvel {
namespace {

using testing::blank_sheet;
using testing::console;
using testing::Core;
using testing::expect_store_file_holds;
using testing::TempDir;
using testing::update;

const char kStoreText[] = "the file is the store's own database file; choose another file";

std::string q(const std::string& t) { return "\"" + t + "\""; }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

Json export_args(const std::string& file, const std::string& table, Json extra = Json::object()) {
  Json args = {{"filename", file}, {"table", table}, {"columns", {"col_1"}},
               {"limit", 0},       {"offset", 0},    {"quoteAll", false}};
  for (const auto& [k, v] : extra.items()) args[k] = v;
  return args;
}

// Runs one export to its end: its answer, then the events it sent.
std::vector<testing::Event> run_export(Core& core, const Json& args) {
  {
    std::lock_guard<std::mutex> guard(core.log.mu);
    core.log.events.clear();
  }
  EXPECT_TRUE(core.ok("invoke_export", args.dump()).is_null()) << args.dump();
  testing::wait_for_workers();
  return core.log.snapshot();
}

// A sheet of `rows` rows whose export is well past the export's 1 MiB buffer.
std::string big_sheet(Core& core, unsigned rows) {
  std::string t = blank_sheet(core, 1, rows);
  EXPECT_TRUE(
      update(core, t, {"UPDATE " + q(t) + " SET col_1 = 'row ' || id || ' ' || hex(zeroblob(20))"})
          .ok);
  return t;
}

TEST(ExportTarget, AFailingExportLeavesTheTargetAsItWas) {
  Core core;
  TempDir dir;
  const std::string t = big_sheet(core, 40000);
  const std::string precious = dir.file("precious.csv");
  write_file(precious, "precious\n");
  ASSERT_EQ(::chmod(precious.c_str(), 0640), 0);
  const std::string missing_sort =
      core.err("invoke_select", Json{{"table", t}, {"columns", {"col_1"}}, {"offset", 0},
                                     {"limit", 0}, {"order", {{"nope", "asc"}}},
                                     {"filters", Json::array()}}
                                    .dump());
  struct Case {
    const char* what;
    Json extra;
    std::string message;  // its beginning
    bool file_size_limit = false;
  } cases[] = {
      {"missing table", {{"table", "nosuch"}}, "no such table: nosuch"},
      {"missing column", {{"columns", {"nope"}}}, "Invalid column name: nope"},
      {"missing sort column", {{"order", {{"nope", "asc"}}}}, missing_sort},
      // After more than a megabyte has gone to the new file.
      {"blob in the last row", Json::object(), "Invalid column type Blob"},
      {"file size limit halfway", Json::object(), "File too large", true},
  };
  for (const auto& c : cases) {
    const bool blob = std::string(c.what) == "blob in the last row";
    if (blob) {
      ASSERT_TRUE(update(core, t, {"UPDATE " + q(t) + " SET col_1 = X'07' WHERE id = 40000"}).ok);
    }
    struct rlimit old_limit {};
    if (c.file_size_limit) {
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit small = old_limit;
      small.rlim_cur = 256 * 1024;
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    auto events = run_export(core, export_args(precious, t, c.extra));
    if (c.file_size_limit) {
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old_limit), 0);
      ::signal(SIGXFSZ, SIG_DFL);
    }
    if (blob) {
      ASSERT_TRUE(update(core, t, {"UPDATE " + q(t) + " SET col_1 = 'last' WHERE id = 40000"}).ok);
    }
    ASSERT_EQ(events.size(), 1u) << c.what;
    EXPECT_EQ(events[0].name, "emit-error") << c.what;
    const std::string message = events[0].payload.value("message", "");
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.what << ": " << message;
    EXPECT_EQ(read_file(precious), "precious\n") << c.what;
    EXPECT_EQ(mode_of(precious), 0640u) << c.what;
    EXPECT_EQ(names_in(dir.path), std::set<std::string>{"precious.csv"}) << c.what;
    EXPECT_EQ(console(core, "SELECT count(*) FROM " + q(t)).dump(), R"([["40000"]])") << c.what;
  }
  // The next export replaces it whole, and keeps its permission bits.
  auto events = run_export(core, export_args(precious, t, {{"limit", 2}, {"bom", false}}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "emit-finish");
  EXPECT_EQ(read_file(precious), "row 1 " + std::string(40, '0') + "\r\nrow 2 " +
                                     std::string(40, '0') + "\r\n");
  EXPECT_EQ(mode_of(precious), 0640u);
}

TEST(ExportTarget, TwoExportsAtOnceEachLeaveAWholeFile) {
  Core core;
  TempDir dir;
  const std::string t = big_sheet(core, 40000);
  const std::string big_ref = dir.file("big.ref"), small_ref = dir.file("small.ref");
  run_export(core, export_args(big_ref, t, {{"all", true}}));
  run_export(core, export_args(small_ref, t, {{"limit", 3}}));
  const std::string big = read_file(big_ref), small = read_file(small_ref);
  ASSERT_GT(big.size(), 1u << 20);
  const std::string out = dir.file("out.csv");
  for (int round = 0; round < 3; ++round) {
    {
      std::lock_guard<std::mutex> guard(core.log.mu);
      core.log.events.clear();
    }
    EXPECT_TRUE(core.ok("invoke_export", export_args(out, t, {{"all", true}}).dump()).is_null());
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 5));
    EXPECT_TRUE(core.ok("invoke_export", export_args(out, t, {{"limit", 3}}).dump()).is_null());
    testing::wait_for_workers();
    auto events = core.log.snapshot();
    ASSERT_EQ(events.size(), 2u) << round;
    EXPECT_EQ(events[0].name, "emit-finish");
    EXPECT_EQ(events[1].name, "emit-finish");
    const std::string got = read_file(out);
    EXPECT_TRUE(got == small || got == big) << round << ": " << got.size() << " bytes";
    EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"big.ref", "small.ref", "out.csv"}));
  }
}

TEST(ExportTarget, TheStoresSideFilesAreRefusedLikeItsOwnFile) {
  Core core;
  TempDir dir;
  const std::string store = dir.file("store.sqlite");
  ASSERT_TRUE(core.call("invoke_to_file_base", Json{{"file", store}}.dump()).ok);
  // A sheet table puts the store in WAL mode; a change then fills the -wal and -shm files.
  const std::string t = blank_sheet(core, 1, 2);
  ASSERT_TRUE(update(core, t, {"UPDATE " + q(t) + " SET col_1 = 'kept' WHERE id = 1"}).ok);
  ASSERT_TRUE(std::filesystem::exists(store + "-wal"));
  ASSERT_TRUE(std::filesystem::exists(store + "-shm"));
  ASSERT_FALSE(std::filesystem::exists(store + "-journal"));
  const std::string link = dir.file("link.csv"), hard = dir.file("hard.csv");
  ASSERT_EQ(::symlink("store.sqlite-wal", link.c_str()), 0);
  ASSERT_EQ(::link((store + "-shm").c_str(), hard.c_str()), 0);
  // A link elsewhere to a side file that isn't there: the place it reaches is the store's.
  std::filesystem::create_directory(dir.file("other"));
  const std::string far_link = dir.file("other/journal.csv");
  ASSERT_EQ(::symlink("../store.sqlite-journal", far_link.c_str()), 0);
  const std::string wal_before = read_file(store + "-wal");

  auto refuse_all = [&](const std::string& when) {
    for (const std::string& name :
         {store + "-shm", store + "-wal", store + "-journal", link, hard, far_link,
          dir.path + "/./store.sqlite-journal", dir.path + "/other/../store.sqlite-journal"}) {
      EXPECT_EQ(core.err("invoke_export", export_args(name, t).dump()), kStoreText)
          << when << name;
      EXPECT_EQ(core.err("invoke_to_file_base", Json{{"file", name}}.dump()), kStoreText)
          << when << name;
      EXPECT_EQ(core.err("invoke_to_file_base", Json{{"file", "file:" + name}}.dump()),
                kStoreText)
          << when << name;
    }
    testing::wait_for_workers();
    EXPECT_FALSE(std::filesystem::exists(store + "-journal")) << when;
    EXPECT_EQ(console(core, "SELECT col_1 FROM " + q(t) + " ORDER BY id").dump(),
              R"([["kept"],[""]])")
        << when;
  };
  refuse_all("with a full -wal: ");
  EXPECT_EQ(read_file(store + "-wal"), wal_before);
  // An empty -wal is still the store's: closing the old store would delete it.
  EXPECT_EQ(console(core, "PRAGMA wal_checkpoint(TRUNCATE)").dump(), R"([["0","0","0"]])");
  ASSERT_EQ(std::filesystem::file_size(store + "-wal"), 0u);
  refuse_all("with an empty -wal: ");

  // The same names in another folder are other files.
  for (const std::string name : {"store.sqlite", "store.sqlite-journal", "store.sqlite-wal"}) {
    auto events = run_export(core, export_args(dir.file("other/" + name), t, {{"bom", false}}));
    ASSERT_EQ(events.size(), 1u) << name;
    EXPECT_EQ(events[0].name, "emit-finish") << events[0].payload.dump();
    EXPECT_EQ(read_file(dir.file("other/" + name)), "kept\r\n\r\n") << name;
  }

  // Every later command works on the store, and another program reads it whole.
  ASSERT_TRUE(update(core, t, {"UPDATE " + q(t) + " SET col_1 = 'later' WHERE id = 2"}).ok);
  EXPECT_EQ(console(core, "SELECT group_concat(col_1) FROM " + q(t)).dump(), R"([["kept,later"]])");
  expect_store_file_holds(store, "SELECT group_concat(col_1) FROM " + q(t), "kept,later");
  // Once the store has left the file, its names are free again.
  ASSERT_TRUE(core.call("invoke_to_memory_base").ok);
  auto events = run_export(core, export_args(dir.file("after.csv"), t, {{"bom", false}}));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(read_file(dir.file("after.csv")), "kept\r\nlater\r\n");
}

// Waits until this process holds a file in `folder` other than `target` open: the export's new
// file, made before the export waits for the store's lock.
bool wait_for_new_file(const std::string& folder, const std::string& target) {
  for (int i = 0; i < 10000; ++i) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
      std::error_code link_ec;
      const std::string to = std::filesystem::read_symlink(e.path(), link_ec).string();
      if (to.rfind(folder + "/", 0) == 0 && to != target) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A folder, or a path that ends in "/", can never take the file: refused before any row is
// read, so while the store's lock is held the refusal comes all the same.
TEST(ExportTarget, AFolderIsRefusedBeforeAnyRowIsWritten) {
  Core core;
  TempDir dir;
  const std::string t = blank_sheet(core, 1, 2);
  std::filesystem::create_directory(dir.file("folder"));
  for (const std::string& target :
       {dir.file("folder"), dir.file("folder/"), dir.file("missing/"), dir.file("file.csv/")}) {
    {
      std::lock_guard<std::mutex> guard(core.log.mu);
      core.log.events.clear();
    }
    auto held = with_store(core.state.db.connection, [&](LockedStore&) -> Status {
      EXPECT_TRUE(core.ok("invoke_export", export_args(target, t).dump()).is_null());
      EXPECT_TRUE(core.log.wait_for("emit-error", nullptr, std::chrono::seconds(10))) << target;
      return ok_status();
    });
    ASSERT_TRUE(held.ok());
    testing::wait_for_workers();
    auto events = core.log.snapshot();
    ASSERT_EQ(events.size(), 1u) << target;
    EXPECT_EQ(events[0].payload.value("message", ""), "Is a directory") << target;
    EXPECT_EQ(names_in(dir.path), std::set<std::string>{"folder"}) << target;
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("folder"))) << target;
  }
}

// The last steps can fail too: the rename, when the target has become a folder meanwhile, or
// the sync. The failure is reported, no emit-finish goes out and the new file is gone.
TEST(ExportTarget, AFailureToPutTheFileInPlaceIsReported) {
  using FailFsync = void (*)(int);
  // The shim of the run without O_TMPFILE makes fsync fail on demand; other runs can't.
  const auto fail_fsync =
      reinterpret_cast<FailFsync>(::dlsym(RTLD_DEFAULT, "orvel_test_fail_fsync"));
  Core core;
  TempDir dir;
  const std::string t = blank_sheet(core, 1, 2);
  const std::string target = dir.file("out.csv");
  for (const std::string what : {"rename", "sync"}) {
    if (what == "sync" && fail_fsync == nullptr) continue;
    std::filesystem::remove_all(target);
    write_file(target, "old");
    {
      std::lock_guard<std::mutex> guard(core.log.mu);
      core.log.events.clear();
    }
    auto held = with_store(core.state.db.connection, [&](LockedStore&) -> Status {
      EXPECT_TRUE(core.ok("invoke_export", export_args(target, t).dump()).is_null());
      EXPECT_TRUE(wait_for_new_file(dir.path, target)) << what;
      if (what == "rename") {
        std::filesystem::remove(target);
        std::filesystem::create_directory(target);
        write_file(target + "/inside", "kept");
      } else {
        fail_fsync(EIO);
      }
      return ok_status();
    });
    ASSERT_TRUE(held.ok());
    testing::wait_for_workers();
    if (fail_fsync != nullptr) fail_fsync(0);
    auto events = core.log.snapshot();
    ASSERT_EQ(events.size(), 1u) << what;
    EXPECT_EQ(events[0].name, "emit-error") << what;
    EXPECT_EQ(events[0].payload.value("message", ""),
              what == "rename" ? "Is a directory" : "Input/output error");
    EXPECT_EQ(names_in(dir.path), std::set<std::string>{"out.csv"}) << what;
    if (what == "rename") {
      EXPECT_EQ(read_file(target + "/inside"), "kept");
    } else {
      EXPECT_EQ(read_file(target), "old");
    }
  }
}

// The store may move onto the target while the export waits for the lock: the export then
// refuses it at the rename, and the store's file stays whole.
TEST(ExportTarget, AStoreMovedOntoTheTargetMeanwhileIsNotReplaced) {
  Core core;
  TempDir dir;
  const std::string t = blank_sheet(core, 1, 2);
  ASSERT_TRUE(update(core, t, {"UPDATE " + q(t) + " SET col_1 = 'kept' WHERE id = 1"}).ok);
  const std::string target = dir.file("target.db");
  {
    std::lock_guard<std::mutex> guard(core.log.mu);
    core.log.events.clear();
  }
  const ConnectionHandle& connection = core.state.db.connection;
  auto moved = with_store(connection, [&](LockedStore& store) -> Status {
    EXPECT_TRUE(core.ok("invoke_export", export_args(target, t).dump()).is_null());
    EXPECT_TRUE(wait_for_new_file(dir.path, target));
    return move_store(connection, store, target);
  });
  ASSERT_TRUE(moved.ok()) << moved.error();
  testing::wait_for_workers();
  auto events = core.log.snapshot();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload.value("message", ""), kStoreText);
  EXPECT_EQ(console(core, "SELECT group_concat(col_1, '|') FROM " + q(t)).dump(), R"([["kept|"]])");
  expect_store_file_holds(target, "SELECT group_concat(col_1, '|') FROM " + q(t), "kept|");
  for (const auto& name : names_in(dir.path)) EXPECT_TRUE(name.starts_with("target.db")) << name;
}

TEST(ExportTarget, DevicesAndPipesAreWrittenInPlace) {
  Core core;
  TempDir dir;
  const std::string t = big_sheet(core, 40000);
  const std::string ref = dir.file("ref.csv");
  run_export(core, export_args(ref, t));
  const std::string want = read_file(ref);

  std::set<std::string> names = {"ref.csv", "pipe.csv"};
  struct stat st {};
  // A device node of the test's own: a fault that took it for a file would replace it.
  if (const std::string null = testing::make_null_device(dir.path); !null.empty()) {
    names.insert("null");
    auto events = run_export(core, export_args(null, t));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "emit-finish");
    ASSERT_EQ(::stat(null.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }

  const std::string fifo = dir.file("pipe.csv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] {
    int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
  });
  auto events = run_export(core, export_args(fifo, t));
  reader.join();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "emit-finish");
  EXPECT_EQ(got, want);
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A reader that stops early fails the export; the program goes on.
  std::thread quitter([&] {
    int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char one;
    EXPECT_EQ(::read(fd, &one, 1), 1);
    ::close(fd);
  });
  events = run_export(core, export_args(fifo, t));
  quitter.join();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "emit-error");
  EXPECT_EQ(events[0].payload.value("message", ""), "Broken pipe");
  EXPECT_EQ(console(core, "SELECT count(*) FROM " + q(t)).dump(), R"([["40000"]])");
  EXPECT_EQ(names_in(dir.path), names);

  // A pipe or a deleted file that the program holds is named by a link of the kernel's whose
  // text is no path ("pipe:[…]", "… (deleted)"): written through the link itself. A link of
  // the user's may lead to one, as /dev/stdout does.
  const std::string stdout_like = dir.file("stdout");
  names.insert("stdout");
  for (const std::string via : {"/proc/self/fd/", "/dev/fd/", "a link to /proc/self/fd/"}) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    std::string target = via + std::to_string(ends[1]);
    if (via.starts_with("a link")) {
      std::filesystem::remove(stdout_like);
      ASSERT_EQ(
          ::symlink(("/proc/self/fd/" + std::to_string(ends[1])).c_str(), stdout_like.c_str()), 0);
      target = stdout_like;
    }
    std::string through_pipe;
    std::thread drain([&] {
      char buf[65536];
      ssize_t n;
      while ((n = ::read(ends[0], buf, sizeof buf)) > 0) {
        through_pipe.append(buf, static_cast<std::size_t>(n));
      }
    });
    events = run_export(core, export_args(target, t));
    ::close(ends[1]);
    drain.join();
    ::close(ends[0]);
    ASSERT_EQ(events.size(), 1u) << via;
    EXPECT_EQ(events[0].name, "emit-finish") << events[0].payload.dump();
    EXPECT_EQ(through_pipe, want) << via;
  }
  const std::string gone = dir.file("gone.csv");
  write_file(gone, std::string(want.size() + 100, 'x'));  // its tail must not stay
  const int held = ::open(gone.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::unlink(gone.c_str()), 0);
  events = run_export(core, export_args("/proc/self/fd/" + std::to_string(held), t));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "emit-finish") << events[0].payload.dump();
  ASSERT_EQ(::fstat(held, &st), 0);
  std::string in_file(static_cast<std::size_t>(st.st_size), '\0');
  EXPECT_EQ(::pread(held, in_file.data(), in_file.size(), 0), st.st_size);
  ::close(held);
  EXPECT_EQ(in_file.size(), want.size());
  EXPECT_TRUE(in_file == want);
  EXPECT_EQ(names_in(dir.path), names);
}

TEST(ExportTarget, ALinkedFileIsReplacedWholeAndWhatEarlierExportsLeftIsRemoved) {
  Core core;
  TempDir dir;
  const std::string t = blank_sheet(core, 1, 2);
  ASSERT_TRUE(update(core, t, {"UPDATE " + q(t) + " SET col_1 = 'v' || id"}).ok);
  const std::string want = "v1\r\nv2\r\n";
  const Json plain = {{"bom", false}};
  const std::string real = dir.file("real.csv"), link = dir.file("link.csv");
  write_file(real, "old");
  ASSERT_EQ(::chmod(real.c_str(), 0604), 0);
  ASSERT_EQ(::symlink("real.csv", link.c_str()), 0);
  // Left by an export whose process ended, held by one still running, and a look-alike.
  const std::string ended = ".real.csv.orvel-0123456789abcdef";
  const std::string running = ".real.csv.orvel-fedcba9876543210";
  const std::string other = ".real.csv.orvel-notours";
  for (const auto& n : {ended, running, other}) write_file(dir.file(n), "part");
  const int held = ::open(dir.file(running).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  // Root replaces another user's file as that user's and group's.
  constexpr uid_t kNobody = 65534;
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(real.c_str(), kNobody, kNobody), 0);
  }

  auto events = run_export(core, export_args(link, t, plain));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "emit-finish");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_file(real), want);
  EXPECT_EQ(mode_of(real), 0604u);
  struct stat owner {};
  ASSERT_EQ(::stat(real.c_str(), &owner), 0);
  if (root) {
    EXPECT_EQ(owner.st_uid, kNobody);
    EXPECT_EQ(owner.st_gid, kNobody);
  }
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"real.csv", "link.csv", running, other}));
  ::close(held);

  // A new file gets 0666 less the umask.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  events = run_export(core, export_args(dir.file("new.csv"), t, plain));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(read_file(dir.file("new.csv")), want);
  EXPECT_EQ(mode_of(dir.file("new.csv")), 0666u & ~mask);

}

// Runs `body` where file permissions bind: as it is for a user, and for root (as CI runs the
// tests) in a child process that has become nobody. The child's failures are its exit status.
template <class Body>
void without_root(Body body) {
  if (::geteuid() != 0) {
    body();
    return;
  }
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    constexpr gid_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
      ::_exit(3);
    body();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the child could not become nobody";
}

// Without the right to write, the file is refused as before; a folder that takes no new file
// refuses a file that could be written in place, with a text that says why.
TEST(ExportTarget, WithoutTheRightToWriteTheFileStaysAsItWas) {
  without_root([] {
    Core core;
    TempDir dir;
    const std::string t = blank_sheet(core, 1, 2);
    ASSERT_TRUE(update(core, t, {"UPDATE " + q(t) + " SET col_1 = 'v' || id"}).ok);
    const Json plain = {{"bom", false}};
    const std::string real = dir.file("real.csv"), want = "old";
    write_file(real, want);
    ASSERT_EQ(::chmod(real.c_str(), 0444), 0);
    auto events = run_export(core, export_args(real, t, plain));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload.value("message", ""), "Permission denied");
    ASSERT_EQ(::chmod(real.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(dir.path.c_str(), 0555), 0);
    events = run_export(core, export_args(real, t, {{"limit", 1}, {"bom", false}}));
    ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload.value("message", "").rfind("Permission denied: the folder", 0), 0u)
        << events[0].payload.dump();
    EXPECT_EQ(read_file(real), want);
    EXPECT_EQ(names_in(dir.path), std::set<std::string>{"real.csv"});
  });
}

// The program driven by its request lines and killed once the export has started: the target
// keeps what it held, and nothing of the export is left beside it.
TEST(ExportTarget, AProcessThatEndsMidwayLeavesTheTargetAndNothingElse) {
  TempDir dir;
  const std::string target = dir.file("precious.csv");
  write_file(target, "precious\n");
  Json export_request = {{"cmd", "invoke_export"}, {"args", export_args(target, "T", {{"all", true}})}};
  const std::string requests =
      Json{{"cmd", "invoke_query_console"},
           {"args",
            {{"query",
              "CREATE TABLE T (id INTEGER PRIMARY KEY, ordinal REAL, deleted_at INTEGER, col_1 TEXT)"}}}}
          .dump() +
      "\n" +
      Json{{"cmd", "invoke_query_console"},
           {"args",
            {{"query",
              "WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 300000) "
              "INSERT INTO T (ordinal, col_1) SELECT i, 'row ' || i || ' ' || hex(zeroblob(20)) FROM s"}}}}
          .dump() +
      "\n" + export_request.dump() + "\n";
  TempDir input_dir;
  const std::string in = input_dir.file("requests.jsonl");
  write_file(in, requests);
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = ::open(in.c_str(), O_RDONLY);
    if (fd < 0 || ::dup2(fd, 0) < 0 || ::dup2(out[1], 1) < 0) ::_exit(127);
    ::execl(ORVEL_DISPATCH_PATH, ORVEL_DISPATCH_PATH, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // Three answers; the last is the export's, which comes as its worker starts.
  std::string seen, line;
  int answers = 0;
  char c;
  while (answers < 3 && ::read(out[0], &c, 1) == 1) {
    seen.push_back(c);
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    if (line.rfind("{\"ok\"", 0) == 0 || line.rfind("{\"err\"", 0) == 0) ++answers;
    line.clear();
  }
  // Killed once the export has its new file open, if it gets there within a few seconds.
  const std::string fds = "/proc/" + std::to_string(child) + "/fd";
  bool writing = false;
  for (int i = 0; i < 5000 && !writing; ++i) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(fds, ec)) {
      std::error_code link_ec;
      auto to = std::filesystem::read_symlink(e.path(), link_ec).string();
      // A new file without O_TMPFILE has a hidden name that holds the target's.
      if (to.rfind(dir.path + "/", 0) == 0 && to != target) {
        writing = true;
      }
    }
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(child, SIGKILL);
  EXPECT_TRUE(writing);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  while (::read(out[0], &c, 1) == 1) seen.push_back(c);
  ::close(out[0]);
  ASSERT_EQ(answers, 3) << seen;
  EXPECT_TRUE(seen.ends_with("{\"ok\":null}\n")) << seen;
  if (seen.find("emit-finish") == std::string::npos) {
    EXPECT_EQ(read_file(target), "precious\n");
  }
  // Without O_TMPFILE the new file had a name, which outlives the process until the next
  // export to the target removes it.
  std::set<std::string> left = names_in(dir.path);
  EXPECT_EQ(left.erase("precious.csv"), 1u);
  for (const auto& name : left) EXPECT_TRUE(name.starts_with(".precious.csv.orvel-")) << name;
  Core core;
  const std::string t = blank_sheet(core, 1, 1);
  auto events = run_export(core, export_args(target, t));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "emit-finish");
  EXPECT_EQ(names_in(dir.path), std::set<std::string>{"precious.csv"});
}

}  // namespace
}  // namespace orvel
