// The sheet store: one SQLite connection behind one lock, shared by every command and worker.
//
// DbManager is the application's only shared state. Its `connection` is a reference-counted
// handle; the managed state holds one and every worker holds a clone, so all share the same
// mutex, and a connection put in place inside the mutex is the one every holder uses from its
// next lock on.
//
// Thread-safety: the handle may be copied and used from any thread. The connection inside is
// opened without SQLite's own mutex and is touched only by code that holds the store's lock,
// that is, inside a body passed to with_store.
#ifndef ORVEL_DB_MANAGER_H_
#define ORVEL_DB_MANAGER_H_

#include <sys/types.h>

#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "base/result.h"
#include "thread_annotations.h"

namespace orvel {

// The lock's text once it is broken.
inline constexpr const char kPoisonedLockText[] = "poisoned lock: another task failed inside";

// A file as the file system knows it, whatever path names it: device and inode.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};

// The identity of the file at `path` (following links), or none when nothing is there.
std::optional<FileId> file_id_of_path(const std::string& path);
// The identity of an open file.
std::optional<FileId> file_id_of_fd(int fd);

// Where a file is, or would be once created: its folder and its name in that folder. Two paths
// with one place name one file, whether it exists yet or not.
struct FilePlace {
  FileId folder;
  std::string name;
  bool operator==(const FilePlace&) const = default;
};

// `path` as the folder its last component stands in ("." or "/" where it names none) and that
// component, as written.
struct PathParts {
  std::string folder;
  std::string name;
};
PathParts split_path(const std::string& path);

// The place of `path` as written (a link at its end is not followed), or none when its folder
// can't be reached or it names no file (a path ending in "/", ".", "..").
std::optional<FilePlace> place_of_path(const std::string& path);

// `path` with every symbolic link at its end followed, to the file a write would reach (which
// may not exist yet). Fails with the system's text for ELOOP or for a link that can't be read.
// A link of the kernel's own whose text names no path ("pipe:[…]", "socket:[…]",
// "anon_inode:…", or a deleted file's path followed by " (deleted)", as in /proc/self/fd) is
// not followed: the answer is that link, through which alone the file is reached. A link of the
// user's whose text merely looks so is followed.
Result<std::string> follow_final_links(const std::string& path);

// Whether `path` is a link that follow_final_links stops at: the file is reached only through it.
bool is_link_to_no_path(const std::string& path);

// The files beside a SQLite database file that hold part of its state while it is in use.
inline constexpr const char* kStoreSideSuffixes[] = {"-wal", "-shm", "-journal"};

// Files that must not be written over while they are in use: the store's own database file with
// its side files, and every file a running import reads. Guarded by a mutex of its own, so a
// worker can check a target without waiting for the store's lock.
struct FilesInUse {
  std::mutex mu;
  std::optional<FileId> store_file GUARDED_BY(mu);
  // The store's database file as SQLite names it, and its place; empty while in memory. The
  // side files come and go with the store's journal mode, so they are looked up when asked.
  std::string store_path GUARDED_BY(mu);
  std::optional<FilePlace> store_place GUARDED_BY(mu);
  std::vector<FileId> importing GUARDED_BY(mu);  // one entry per running import
};

// The store's mutex and the connection it guards.
struct StoreConnection {
  std::mutex mu;
  sqlite3* db GUARDED_BY(mu) = nullptr;
  // Set when a unit of work ended by an exception while it held the lock; never cleared.
  bool broken GUARDED_BY(mu) = false;
  FilesInUse files;

  StoreConnection() = default;
  StoreConnection(const StoreConnection&) = delete;
  StoreConnection& operator=(const StoreConnection&) = delete;
  ~StoreConnection() { sqlite3_close_v2(db); }
};

using ConnectionHandle = std::shared_ptr<StoreConnection>;

struct DbManager {
  ConnectionHandle connection;
};

// The connection as a unit of work sees it while it holds the lock. A body may put another
// connection in `db`; it becomes the store when the body returns successfully.
struct LockedStore {
  sqlite3* db;
};

// Opens a database with the store's settings: read-write, created when missing, URI file names,
// no per-connection mutex, extended result codes, a 5,000 ms busy timeout. `path` ":memory:"
// gives a new private in-memory database. Fails with SQLite's message, followed by ": " and the
// path for a file; a path holding a NUL fails without reaching SQLite.
Result<sqlite3*> open_store_database(std::string_view path);

// The store as start-up makes it: a new, empty in-memory database.
Result<DbManager> create_db_manager();

// The answer to a unit of work, or a command, that ran out of memory (SQLite's own text).
inline constexpr const char kOutOfMemoryText[] = "out of memory";

// After a unit of work ran out of memory: rolls back a transaction that the unit began itself
// (none was open when it took the lock). Whatever the unit committed before stays, as any
// committed statement does. Answers whether the connection is as a unit should leave it.
bool undo_unfinished_unit(sqlite3* db, bool transaction_was_open);

// Runs `body(LockedStore&)` while holding the store's lock and returns what it returns (a
// Result). When the lock is broken nothing runs and the answer is `lock_failure`. A failure to
// allocate that escapes the body is answered "out of memory" and leaves the lock usable, once
// a transaction the body began is rolled back (a body that writes inside an outer transaction
// undoes its own part before the exception leaves it). Any other exception that escapes the
// body breaks the lock for the rest of the run, and is answered as its text.
template <typename Body>
auto with_store(const ConnectionHandle& handle, Body&& body,
                std::string_view lock_failure = kPoisonedLockText)
    -> decltype(body(std::declval<LockedStore&>())) {
  std::lock_guard<std::mutex> guard(handle->mu);
  if (handle->broken) return error(std::string(lock_failure));
  LockedStore locked{handle->db};
  const bool transaction_was_open = sqlite3_get_autocommit(handle->db) == 0;
  try {
    auto result = body(locked);
    handle->db = locked.db;
    return result;
  } catch (const std::bad_alloc&) {
    // A body replaces the connection only as its last step, so the store is still handle->db.
    if (!undo_unfinished_unit(handle->db, transaction_was_open)) handle->broken = true;
    return error(kOutOfMemoryText);
  } catch (const std::exception& e) {
    handle->broken = true;
    return error(e.what());
  } catch (...) {
    handle->broken = true;
    return error("a unit of work failed while it held the store's lock");
  }
}

// Refuses `id` as the target of a write when it is the store's database file or one of its side
// files (`-wal`, `-shm`, `-journal`), or a file that a running import reads; the error names
// which. The store's side files get the store's own text.
Status check_file_free(const ConnectionHandle& handle, const FileId& id);
// Refuses `place` when it is where the store's database file or one of its side files is or
// would be created: a side file that doesn't exist yet is told by its name.
Status check_place_free(const ConnectionHandle& handle, const FilePlace& place);
// Both checks for the file that a write to `path` reaches, links at its end followed: by
// identity when it exists, by place in every case.
Status check_path_free(const ConnectionHandle& handle, const std::string& path);
// The same checks for the store's files alone, for a file that is to be read: reading the
// store's own files into it would read its own writes. Files being imported may be read again.
Status check_not_store_file(const ConnectionHandle& handle, const std::string& path);
// Refuses `path` as the store's next database file when a side file SQLite would keep beside
// it (the path and "-wal", "-shm" or "-journal") is the store's database file, or a file that a
// running import reads: SQLite would take that file for its own journal and delete it. By
// identity, and for the store's file also by name in the folder of the file the path reaches.
Status check_side_files_free(const ConnectionHandle& handle, const std::string& path);

// Marks a file as read by a running import for as long as the mark lives.
class ImportingFile {
 public:
  ImportingFile(ConnectionHandle handle, FileId id);
  ImportingFile(const ImportingFile&) = delete;
  ImportingFile& operator=(const ImportingFile&) = delete;
  ~ImportingFile();

 private:
  ConnectionHandle handle_;
  FileId id_;
};

// Moves the store, whose lock the caller holds, to `target` (":memory:" or a path or URI):
// copies it whole, reads the copy back, and only then closes the old connection and puts the
// new one in `store`. After any failure `store` is as it was.
Status move_store(const ConnectionHandle& handle, LockedStore& store, std::string_view target);

// Copies the whole store into the database at `file` and continues on it.
Status invoke_to_file_base(const DbManager& manager, const std::string& file);
// Copies the whole store into a new in-memory database and continues there.
Status invoke_to_memory_base(const DbManager& manager);

}  // namespace orvel

#endif  // ORVEL_DB_MANAGER_H_
