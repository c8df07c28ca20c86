#include "db_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/sql_text.h"

namespace orvel {
namespace {

constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr char kMemory[] = ":memory:";
constexpr char kStoreFileText[] = "the file is the store's own database file; choose another file";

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
    // A URI can name a side file that isn't there yet; SQLite creates it when it opens it,
    // and the refusal below removes it again.
    std::vector<std::string> absent_side_files;
    {
      std::lock_guard<std::mutex> files(manager.connection->files.mu);
      const std::string& path = manager.connection->files.store_path;
      for (const char* suffix : kStoreSideSuffixes) {
        if (!path.empty() && !file_id_of_path(path + suffix)) {
          absent_side_files.push_back(path + suffix);
        }
      }
    }
    auto opened = open_store_database(target);
    if (!opened) return std::move(opened).take_error();
    sqlite3* dest = opened.value();
    auto fail = [&](std::string text) -> Status {
      sqlite3_close_v2(dest);
      return error(std::move(text));
    };
    auto refuse = [&](std::string text, const std::optional<FileId>& made) -> Status {
      sqlite3_close_v2(dest);
      for (const auto& side : absent_side_files) {
        if (made && file_id_of_path(side) == made) ::unlink(side.c_str());
      }
      return error(std::move(text));
    };

    // Copying onto the store's own file or one of its side files, or onto a file an import is
    // reading, would destroy what is being copied or read. The file SQLite opened tells,
    // whatever path or URI named it.
    std::optional<FileId> dest_id;
    std::string dest_path;
    std::optional<FilePlace> dest_place;
    if (const char* name = sqlite3_db_filename(dest, "main"); name != nullptr && *name != '\0') {
      dest_path = name;
      dest_id = file_id_of_path(dest_path);
      dest_place = place_of_path(dest_path);
      if (dest_id) {
        if (auto free = check_file_free(manager.connection, *dest_id); !free) {
          return refuse(free.error(), dest_id);
        }
      }
      if (dest_place) {
        if (auto free = check_place_free(manager.connection, *dest_place); !free) {
          return refuse(free.error(), dest_id);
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
      manager.connection->files.store_path = std::move(dest_path);
      manager.connection->files.store_place = std::move(dest_place);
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

PathParts split_path(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return PathParts{".", path};
  return PathParts{slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::optional<FilePlace> place_of_path(const std::string& path) {
  if (path.empty() || path.back() == '/' || path.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  PathParts parts = split_path(path);
  if (parts.name == "." || parts.name == "..") return std::nullopt;
  auto id = file_id_of_path(parts.folder);
  if (!id) return std::nullopt;
  return FilePlace{*id, std::move(parts.name)};
}

Result<std::string> follow_final_links(const std::string& path) {
  // As many links as the kernel follows before it gives up with ELOOP.
  constexpr int kMaxLinks = 40;
  std::string p = path;
  for (int followed = 0; followed <= kMaxLinks; ++followed) {
    struct stat st;
    if (p.find('\0') != std::string::npos || ::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      return p;  // what is there (or isn't) is for the caller's open to tell
    }
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    for (;;) {
      ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
      if (n < 0) return error(std::generic_category().message(errno));
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        break;
      }
      target.resize(target.size() * 2);
    }
    if (target.empty()) return error(std::generic_category().message(ENOENT));
    if (target.front() != '/') {
      const auto slash = p.rfind('/');
      if (slash != std::string::npos) target = p.substr(0, slash + 1) + target;
    }
    p = std::move(target);
  }
  return error(std::generic_category().message(ELOOP));
}

bool undo_unfinished_unit(sqlite3* db, bool transaction_was_open) {
  if (transaction_was_open || sqlite3_get_autocommit(db) != 0) return true;
  sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
  return sqlite3_get_autocommit(db) != 0;
}

Status check_file_free(const ConnectionHandle& handle, const FileId& id) {
  std::lock_guard<std::mutex> guard(handle->files.mu);
  bool store = handle->files.store_file == id;
  if (!store && !handle->files.store_path.empty()) {
    for (const char* suffix : kStoreSideSuffixes) {
      if (file_id_of_path(handle->files.store_path + suffix) == id) store = true;
    }
  }
  if (store) return error(kStoreFileText);
  const auto& importing = handle->files.importing;
  if (std::find(importing.begin(), importing.end(), id) != importing.end()) {
    return error("the file is being imported; choose another file");
  }
  return ok_status();
}

Status check_place_free(const ConnectionHandle& handle, const FilePlace& place) {
  std::lock_guard<std::mutex> guard(handle->files.mu);
  const auto& store = handle->files.store_place;
  if (!store || store->folder != place.folder) return ok_status();
  if (place.name == store->name) return error(kStoreFileText);
  for (const char* suffix : kStoreSideSuffixes) {
    if (place.name == store->name + suffix) return error(kStoreFileText);
  }
  return ok_status();
}

Status check_path_free(const ConnectionHandle& handle, const std::string& path) {
  auto real = follow_final_links(path);
  // A loop of links reaches no file; the write itself fails on it.
  if (!real) return ok_status();
  if (auto id = file_id_of_path(*real)) {
    if (auto free = check_file_free(handle, *id); !free) return free;
  }
  if (auto place = place_of_path(*real)) return check_place_free(handle, *place);
  return ok_status();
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
