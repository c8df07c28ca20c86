#include "db_manager.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/sql_text.h"

namespace orvel {
namespace {

constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr char kMemory[] = ":memory:";

struct Backup {
  sqlite3_backup* b;
  ~Backup() {
    if (b) sqlite3_backup_finish(b);
  }
};

// Replaces the store with a page-for-page copy of it in `target` (":memory:" or a path).
Status move_store(const DbManager& manager, std::string_view target) {
  return with_store(manager.connection, [&](LockedStore& store) -> Status {
    if (target != kMemory) {
      if (auto free = check_path_free(manager.connection, std::string(target)); !free) {
        return free;
      }
    }
    auto opened = open_store_database(target);
    if (!opened) return std::move(opened).take_error();
    sqlite3* dest = opened.value();
    auto fail = [&](std::string text) -> Status {
      sqlite3_close_v2(dest);
      return error(std::move(text));
    };

    // Copying onto the store's own file, or onto a file an import is reading, would destroy
    // what is being copied or read. The file SQLite opened tells, whatever path or URI named it.
    std::optional<FileId> dest_id;
    if (const char* name = sqlite3_db_filename(dest, "main"); name != nullptr && *name != '\0') {
      dest_id = file_id_of_path(name);
      if (dest_id) {
        if (auto free = check_file_free(manager.connection, *dest_id); !free) {
          return fail(free.error());
        }
      }
    }

    Backup backup{sqlite3_backup_init(dest, "main", store.db, "main")};
    if (backup.b == nullptr) return fail(sqlite3_errmsg(dest));
    int rc = sqlite3_backup_step(backup.b, -1);
    if (rc != SQLITE_DONE) {
      sqlite3_backup_finish(backup.b);
      backup.b = nullptr;
      if (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        // Something held a database busy or locked and the copy stopped short. Switching now
        // would lose the rest, and with an in-memory store, everything.
        return fail("the copy of the database did not complete: " + error_text(nullptr, rc));
      }
      return fail(error_text(dest, rc));
    }
    rc = sqlite3_backup_finish(backup.b);
    backup.b = nullptr;
    if (rc != SQLITE_OK) return fail(error_text(dest, rc));

    sqlite3_close_v2(store.db);
    store.db = dest;
    {
      std::lock_guard<std::mutex> files(manager.connection->files.mu);
      manager.connection->files.store_file = dest_id;
    }
    return ok_status();
  });
}

}  // namespace

std::optional<FileId> file_id_of_path(const std::string& path) {
  struct stat st;
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

std::optional<FileId> file_id_of_fd(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

bool undo_unfinished_unit(sqlite3* db, bool transaction_was_open) {
  if (transaction_was_open || sqlite3_get_autocommit(db) != 0) return true;
  sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
  return sqlite3_get_autocommit(db) != 0;
}

Status check_file_free(const ConnectionHandle& handle, const FileId& id) {
  std::lock_guard<std::mutex> guard(handle->files.mu);
  if (handle->files.store_file == id) {
    return error("the file is the store's own database file; choose another file");
  }
  const auto& importing = handle->files.importing;
  if (std::find(importing.begin(), importing.end(), id) != importing.end()) {
    return error("the file is being imported; choose another file");
  }
  return ok_status();
}

Status check_path_free(const ConnectionHandle& handle, const std::string& path) {
  auto id = file_id_of_path(path);
  if (!id) return ok_status();
  return check_file_free(handle, *id);
}

ImportingFile::ImportingFile(ConnectionHandle handle, FileId id)
    : handle_(std::move(handle)), id_(id) {
  std::lock_guard<std::mutex> guard(handle_->files.mu);
  handle_->files.importing.push_back(id_);
}

ImportingFile::~ImportingFile() {
  std::lock_guard<std::mutex> guard(handle_->files.mu);
  auto& importing = handle_->files.importing;
  if (auto it = std::find(importing.begin(), importing.end(), id_); it != importing.end()) {
    importing.erase(it);
  }
}

Result<sqlite3*> open_store_database(std::string_view path) {
  if (auto nul = path.find('\0'); nul != std::string_view::npos) {
    return error("nul byte found in provided data at position: " + std::to_string(nul));
  }
  std::string p(path);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(p.c_str(), &db, kOpenFlags, nullptr);
  if (rc != SQLITE_OK) {
    std::string text = db ? error_text(db, rc) : error_text(nullptr, rc);
    sqlite3_close_v2(db);
    if (p != kMemory) text += ": " + p;
    return error(std::move(text));
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  return db;
}

Result<DbManager> create_db_manager() {
  auto db = open_store_database(kMemory);
  if (!db) return std::move(db).take_error();
  auto conn = std::make_shared<StoreConnection>();
  {
    std::lock_guard<std::mutex> guard(conn->mu);
    conn->db = db.value();
  }
  return DbManager{std::move(conn)};
}

Status invoke_to_file_base(const DbManager& manager, const std::string& file) {
  return move_store(manager, file);
}

Status invoke_to_memory_base(const DbManager& manager) { return move_store(manager, kMemory); }

}  // namespace orvel
