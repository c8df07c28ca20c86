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

// Whether opening `target` makes its file. A URI tells which file it names only once SQLite has
// opened it; a refusal after the open takes back a file that the open made.
bool open_makes_file(std::string_view target) {
  const std::string t(target);
  if (t == kMemory || t.find('\0') != std::string::npos) return false;
  sqlite3* probe = nullptr;
  const int rc = sqlite3_open_v2(t.c_str(), &probe, kOpenFlags & ~SQLITE_OPEN_CREATE, nullptr);
  sqlite3_close_v2(probe);
  return (rc & 0xff) == SQLITE_CANTOPEN;
}

// One read from a connection: its schema.
Status read_schema(sqlite3* db) {
  auto stmt = prepare_single(db, "SELECT count(*) FROM sqlite_schema");
  if (!stmt) return std::move(stmt).take_error();
  auto row = step(db, stmt->get());
  if (!row) return std::move(row).take_error();
  return ok_status();
}

}  // namespace

Status move_store(const ConnectionHandle& handle, LockedStore& store, std::string_view target) {
  if (target != kMemory) {
    const std::string path(target);
    if (auto free = check_path_free(handle, path); !free) return free;
    if (auto free = check_side_files_free(handle, path); !free) return free;
  }
  const bool makes_file = open_makes_file(target);
  auto opened = open_store_database(target);
  if (!opened) return std::move(opened).take_error();
  sqlite3* dest = opened.value();
  auto fail = [&](std::string text) -> Status {
    sqlite3_close_v2(dest);
    return error(std::move(text));
  };
  auto refuse = [&](std::string text, const std::string& made, const std::optional<FileId>& id) {
    sqlite3_close_v2(dest);
    if (makes_file && id && file_id_of_path(made) == id) ::unlink(made.c_str());
    return error(std::move(text));
  };

  // Copying onto the store's own file or one of its side files, or onto a file an import is
  // reading, would destroy what is being copied or read; so would a file whose side file one
  // of them is. The file SQLite opened tells, whatever path or URI named it, and nothing of it
  // has been read yet.
  std::optional<FileId> dest_id;
  std::string dest_path;
  std::optional<FilePlace> dest_place;
  if (const char* name = sqlite3_db_filename(dest, "main"); name != nullptr && *name != '\0') {
    dest_path = name;
    dest_id = file_id_of_path(dest_path);
    dest_place = place_of_path(dest_path);
    if (dest_id) {
      if (auto free = check_file_free(handle, *dest_id); !free) {
        return refuse(free.error(), dest_path, dest_id);
      }
    }
    if (dest_place) {
      if (auto free = check_place_free(handle, *dest_place); !free) {
        return refuse(free.error(), dest_path, dest_id);
      }
    }
    if (auto free = check_side_files_free(handle, dest_path); !free) {
      return refuse(free.error(), dest_path, dest_id);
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
  // A place can take the copy and still not read it back (an in-memory VFS given a store in
  // WAL mode): switching to it would leave every later command, and every move, failing.
  if (auto read = read_schema(dest); !read) return fail(read.error());

  sqlite3_close_v2(store.db);
  store.db = dest;
  {
    std::lock_guard<std::mutex> files(handle->files.mu);
    handle->files.store_file = dest_id;
    handle->files.store_path = std::move(dest_path);
    handle->files.store_place = std::move(dest_place);
  }
  return ok_status();
}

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

namespace {

// The texts with which the kernel's own links name what has no path.
bool text_names_no_path(std::string_view text) {
  return text.starts_with("pipe:[") || text.starts_with("socket:[") ||
         text.starts_with("anon_inode:") || text.ends_with(" (deleted)");
}

// A link's text joined to the folder the link stands in.
std::string link_target_path(const std::string& link, std::string target) {
  if (target.front() != '/') {
    const auto slash = link.rfind('/');
    if (slash != std::string::npos) target = link.substr(0, slash + 1) + target;
  }
  return target;
}

// Whether the link at `link`, whose text is `target`, is one of the kernel's that names no path:
// the kernel reaches a file through it, and its text, read as a path, names none or another.
bool reaches_no_path(const std::string& link, const std::string& target) {
  if (!text_names_no_path(target)) return false;
  const auto through = file_id_of_path(link);
  return through && file_id_of_path(link_target_path(link, target)) != through;
}

// The text of the link at `path`, or the system's error.
Result<std::string> read_link(const std::string& path, std::size_t size_hint) {
  std::string target(size_hint + 1, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return error(std::generic_category().message(errno));
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

}  // namespace

bool is_link_to_no_path(const std::string& path) {
  struct stat st;
  if (path.find('\0') != std::string::npos || ::lstat(path.c_str(), &st) != 0 ||
      !S_ISLNK(st.st_mode)) {
    return false;
  }
  auto target = read_link(path, st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 255);
  return target && !target->empty() && reaches_no_path(path, *target);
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
    // The kernel's links of /proc report their size as 0.
    auto target = read_link(p, st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 255);
    if (!target) return std::move(target).take_error();
    if (target->empty()) return error(std::generic_category().message(ENOENT));
    if (reaches_no_path(p, *target)) return p;
    p = link_target_path(p, std::move(target).value());
  }
  return error(std::generic_category().message(ELOOP));
}

bool undo_unfinished_unit(sqlite3* db, bool transaction_was_open) {
  if (transaction_was_open || sqlite3_get_autocommit(db) != 0) return true;
  sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
  return sqlite3_get_autocommit(db) != 0;
}

namespace {

// Whether `id` is the store's database file or one of its side files.
bool is_store_file(FilesInUse& files, const FileId& id) REQUIRES(files.mu) {
  if (files.store_file == id) return true;
  if (files.store_path.empty()) return false;
  for (const char* suffix : kStoreSideSuffixes) {
    if (file_id_of_path(files.store_path + suffix) == id) return true;
  }
  return false;
}

// The checks of check_path_free, of files being imported too when `imports` is set.
Status check_reached_file(const ConnectionHandle& handle, const std::string& path, bool imports) {
  auto real = follow_final_links(path);
  // A loop of links reaches no file; the write or read itself fails on it.
  if (!real) return ok_status();
  if (auto id = file_id_of_path(*real)) {
    if (imports) {
      if (auto free = check_file_free(handle, *id); !free) return free;
    } else {
      std::lock_guard<std::mutex> guard(handle->files.mu);
      if (is_store_file(handle->files, *id)) return error(kStoreFileText);
    }
  }
  if (auto place = place_of_path(*real)) return check_place_free(handle, *place);
  return ok_status();
}

}  // namespace

Status check_file_free(const ConnectionHandle& handle, const FileId& id) {
  std::lock_guard<std::mutex> guard(handle->files.mu);
  if (is_store_file(handle->files, id)) return error(kStoreFileText);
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
  return check_reached_file(handle, path, true);
}

Status check_not_store_file(const ConnectionHandle& handle, const std::string& path) {
  return check_reached_file(handle, path, false);
}

Status check_side_files_free(const ConnectionHandle& handle, const std::string& path) {
  auto real = follow_final_links(path);
  if (!real) return ok_status();
  for (const char* suffix : kStoreSideSuffixes) {
    if (auto id = file_id_of_path(*real + suffix)) {
      if (auto free = check_file_free(handle, *id); !free) return free;
    }
  }
  auto place = place_of_path(*real);
  if (!place) return ok_status();
  std::lock_guard<std::mutex> guard(handle->files.mu);
  const auto& store = handle->files.store_place;
  if (!store || store->folder != place->folder) return ok_status();
  for (const char* suffix : kStoreSideSuffixes) {
    if (store->name == place->name + suffix) return error(kStoreFileText);
  }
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
  return with_store(manager.connection, [&](LockedStore& store) {
    return move_store(manager.connection, store, file);
  });
}

Status invoke_to_memory_base(const DbManager& manager) {
  return with_store(manager.connection, [&](LockedStore& store) {
    return move_store(manager.connection, store, kMemory);
  });
}

}  // namespace orvel
