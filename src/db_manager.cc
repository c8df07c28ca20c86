#include "db_manager.h"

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
    auto opened = open_store_database(target);
    if (!opened) return std::move(opened).take_error();
    sqlite3* dest = opened.value();
    auto fail = [&](std::string text) -> Status {
      sqlite3_close_v2(dest);
      return error(std::move(text));
    };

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
    return ok_status();
  });
}

}  // namespace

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
