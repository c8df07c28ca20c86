#include "invoke/sheet_change.h"

#include <charconv>

#include "invoke/page_cache.h"
#include "base/sql_text.h"
#include "base/utf8_text.h"

namespace orvel {
namespace {

constexpr char kSavepoint[] = "orvel_update";

// Whatever the list ran, the cached pages no longer count (the list may also have changed a
// pragma or attached a database, which no change counter shows).
Status run_list(sqlite3* db, const std::vector<std::string>& list) {
  forget_page_cache(db);
  if (list.empty()) return ok_status();
  if (auto s = execute(db, std::string("SAVEPOINT ") + kSavepoint + ";"); !s) return s;
  // Undoes the whole list. A failure here can only mean that SQLite already rolled the
  // transaction back, or that an element of the list ended it itself.
  auto undo = [&] {
    (void)execute(db, std::string("ROLLBACK TO ") + kSavepoint + ";");
    (void)execute(db, std::string("RELEASE ") + kSavepoint + ";");
  };
  for (const auto& sql : list) {
    if (auto s = execute(db, sql); !s) {
      undo();
      return s;
    }
  }
  // An element that committed or rolled back the transaction has taken the savepoint with it.
  if (sqlite3_get_autocommit(db)) return ok_status();
  if (auto s = execute(db, std::string("RELEASE ") + kSavepoint + ";"); !s) {
    undo();
    return s;
  }
  return ok_status();
}

// The console's text of a REAL: shortest round-trip digits, positional, never an exponent.
std::string real_text(double d) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string console_value_text(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_NULL:
      return std::string();
    case SQLITE_INTEGER:
      return std::to_string(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
      return real_text(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
      const char* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      if (p == nullptr) return std::string();
      return lossy_utf8(
          std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
    }
    default: {
      const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
      int n = sqlite3_column_bytes(stmt, i);
      std::string out = "[";
      for (int k = 0; k < n; ++k) {
        if (k > 0) out += ", ";
        out += std::to_string(p[k]);
      }
      return out + "]";
    }
  }
}

Status invoke_update(const DbManager& manager, const std::string&,
                     const std::vector<std::string>& list) {
  return with_store(manager.connection,
                    [&](LockedStore& store) { return run_list(store.db, list); });
}

Status invoke_remove(const DbManager& manager, const std::string& table) {
  return with_store(manager.connection, [&](LockedStore& store) {
    forget_page_cache(store.db);
    return execute(store.db, "DROP TABLE IF EXISTS " + quote_ident(table) + ";");
  });
}

Status invoke_table_name_change(const DbManager& manager, const std::string& old_name,
                                const std::string& new_name) {
  return with_store(manager.connection, [&](LockedStore& store) {
    forget_page_cache(store.db);
    return execute(store.db, "ALTER TABLE " + quote_ident(old_name) + " RENAME TO " +
                                 quote_ident(new_name) + ";");
  });
}

Result<std::vector<std::vector<std::string>>> invoke_query_console(const DbManager& manager,
                                                                   const std::string& query) {
  using Rows = std::vector<std::vector<std::string>>;
  return with_store(manager.connection, [&](LockedStore& store) -> Result<Rows> {
    sqlite3* db = store.db;
    // The user's SQL may change anything, pragmas and attached databases included.
    forget_page_cache(db);
    auto stmt = prepare_single(db, query);
    if (!stmt) return std::move(stmt).take_error();
    sqlite3_stmt* s = stmt->get();
    int n = s ? sqlite3_column_count(s) : 0;
    if (auto p = check_no_parameters(s); !p) return std::move(p).take_error();
    Rows rows;
    for (;;) {
      auto rc = step(db, s);
      if (!rc) return std::move(rc).take_error();
      if (rc.value() == SQLITE_DONE) return rows;
      std::vector<std::string> row;
      row.reserve(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) row.push_back(console_value_text(s, i));
      rows.push_back(std::move(row));
    }
  });
}

}  // namespace orvel
