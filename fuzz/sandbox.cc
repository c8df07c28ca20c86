#include "sandbox.h"

#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "invoke/worker_thread.h"

namespace orvel::fuzz {
namespace {

// Statements may run about 10 million VM steps per input, a text or blob may hold 16 MiB and
// SQLite may hold 256 MiB: the console runs any SQL, and an endless or huge query is the user's
// own, not a fault to report as a timeout or out-of-memory.
constexpr int kStepsPerCheck = 1000;
constexpr long kChecksPerInput = 10'000;
constexpr int kMostBytes = 16 << 20;
constexpr sqlite3_int64 kMostHeap = 256 << 20;

std::string g_dir;        // the scratch folder, resolved
std::string g_dir_slash;  // ... with a slash after it
std::atomic<long> g_checks{0};
std::atomic<bool> g_spent{false};
sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_fence;

bool inside_scratch(const char* path) {
  if (path == nullptr || std::strncmp(path, g_dir_slash.c_str(), g_dir_slash.size()) != 0) {
    return false;
  }
  return std::strstr(path, "/..") == nullptr;
}

int fence_open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  // A temporary file has no name; it goes to SQLITE_TMPDIR, the scratch folder, unless a
  // PRAGMA has moved the temporary folder.
  const bool allowed = name != nullptr ? inside_scratch(name)
                       : sqlite3_temp_directory == nullptr ||
                           std::strcmp(sqlite3_temp_directory, g_dir.c_str()) == 0 ||
                           inside_scratch(sqlite3_temp_directory);
  if (!allowed) {
    file->pMethods = nullptr;
    return SQLITE_CANTOPEN;
  }
  return g_base->xOpen(g_base, name, file, flags, out_flags);
}

// A relative name is taken from the scratch folder, not from the working folder.
int fence_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
  if (name[0] == '/') return g_base->xFullPathname(g_base, name, size, out);
  const std::string in_scratch = g_dir_slash + name;
  return g_base->xFullPathname(g_base, in_scratch.c_str(), size, out);
}

int fence_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  if (!inside_scratch(name)) return SQLITE_IOERR_DELETE;
  return g_base->xDelete(g_base, name, sync_dir);
}

int budget(void*) {
  if (g_checks.fetch_add(1) < kChecksPerInput) return 0;
  g_spent.store(true);
  return 1;
}

int limit_connection(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMostBytes);
  sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, kMostBytes);
  sqlite3_progress_handler(db, kStepsPerCheck, budget, nullptr);
  return SQLITE_OK;
}

void fence_sqlite() {
  sqlite3_initialize();
  g_base = sqlite3_vfs_find(nullptr);
  g_fence = *g_base;
  g_fence.zName = "orvel-fuzz-fence";
  g_fence.pNext = nullptr;
  g_fence.xOpen = fence_open;
  g_fence.xDelete = fence_delete;
  g_fence.xFullPathname = fence_full_pathname;
  // Every other file system goes, so that no URI can name one; memdb keeps its files in memory.
  std::vector<sqlite3_vfs*> others;
  for (sqlite3_vfs* v = g_base; v != nullptr; v = v->pNext) {
    if (std::strcmp(v->zName, "memdb") != 0) others.push_back(v);
  }
  for (sqlite3_vfs* v : others) sqlite3_vfs_unregister(v);
  sqlite3_vfs_register(&g_fence, 1);
  sqlite3_hard_heap_limit64(kMostHeap);
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(limit_connection));
}

void remove_scratch() {
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

bool keeps(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
}

}  // namespace

const std::string& scratch_dir() {
  if (!g_dir.empty()) return g_dir;
  std::string tmpl = (std::filesystem::temp_directory_path() / "orvel-fuzz-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  g_dir = std::filesystem::canonical(tmpl).string();
  g_dir_slash = g_dir + "/";
  std::atexit(remove_scratch);
  if (::setenv("SQLITE_TMPDIR", g_dir.c_str(), 1) != 0) {
    std::perror("scratch folder");
    std::abort();
  }
  fence_sqlite();
  wait_for_each_worker(true);
  return g_dir;
}

void begin_input() {
  scratch_dir();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(g_dir, ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
  g_checks.store(0);
  g_spent.store(false);
}

bool budget_spent() { return g_spent.load(); }

std::string map_path(std::string_view value, bool store) {
  if (value.empty() || (store && value == ":memory:")) return std::string(value);
  if (value.back() == '/') return scratch_dir();
  std::string name = "f_";
  for (char c : value.substr(0, value.find('\0'))) {
    if (keeps(c) && name.size() < 24) name.push_back(c);
  }
  std::string path = scratch_dir() + "/" + name;
  if (value.find('\0') != value.npos) path += std::string_view("\0x", 2);
  return path;
}

int Events::count(std::string_view name) {
  std::lock_guard<std::mutex> guard(mu);
  int n = 0;
  for (const auto& e : sent) n += e.first == name;
  return n;
}

CommandState fresh_state(Events& events) {
  scratch_dir();
  auto db = create_db_manager();
  if (!db) {
    std::fprintf(stderr, "no store: %s\n", db.error().c_str());
    std::abort();
  }
  CommandState state;
  state.db = std::move(db).value();
  state.app.emit = [&events](const std::string& name, const Json& payload) {
    static const bool trace = std::getenv("ORVEL_FUZZ_TRACE") != nullptr;
    if (trace) std::fprintf(stderr, "! %s %s\n", name.c_str(), write_json(payload).c_str());
    std::lock_guard<std::mutex> guard(events.mu);
    events.sent.emplace_back(name, payload);
  };
  state.process_args = {"csv-orvel", "a.csv"};
  return state;
}

bool call(const CommandState& state, std::string_view name, const Json& args, Reply& reply) {
  static const bool trace = std::getenv("ORVEL_FUZZ_TRACE") != nullptr;
  if (trace) std::fprintf(stderr, "> %.*s %s\n", int(name.size()), name.data(), write_json(args).c_str());
  int replies = 0;
  const bool handled = dispatch_command(
      name, args,
      [&](Reply r) {
        ++replies;
        reply = std::move(r);
      },
      state);
  // Every handled request is answered exactly once, before dispatch_command returns.
  if (handled != (replies == 1) || replies > 1) {
    std::fprintf(stderr, "%.*s answered %d times\n", static_cast<int>(name.size()), name.data(),
                 replies);
    std::abort();
  }
  if (trace && handled) std::fprintf(stderr, "< %s %s\n", reply.ok ? "ok" : "err", reply.text.c_str());
  return handled;
}

}  // namespace orvel::fuzz
