#include "invoke/sheet_change.h"

#include <cmath>

#include "base/json.h"
#include "base/sql_text.h"
#include "base/utf8_text.h"
#include "invoke/page_cache.h"

namespace orvel {
namespace {

constexpr char kSavepoint[] = "orvel_update";

// The statement's first keyword, skipping white space and comments, in capitals.
std::string first_keyword(std::string_view sql) {
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
    } else if (sql.substr(i, 2) == "--") {
      const auto eol = sql.find('\n', i);
      i = eol == std::string_view::npos ? sql.size() : eol + 1;
    } else if (sql.substr(i, 2) == "/*") {
      const auto close = sql.find("*/", i + 2);
      i = close == std::string_view::npos ? sql.size() : close + 2;
    } else {
      break;
    }
  }
  std::string word;
  for (; i < sql.size(); ++i) {
    const char c = sql[i];
    if ((c >= 'a' && c <= 'z')) {
      word.push_back(static_cast<char>(c - 'a' + 'A'));
    } else if ((c >= 'A' && c <= 'Z') || c == '_' || (c >= '0' && c <= '9')) {
      word.push_back(c);
    } else {
      break;
    }
  }
  return word;
}

// BEGIN, COMMIT, END, ROLLBACK, SAVEPOINT, RELEASE: no other statement of SQLite's begins with
// one of these words. (SQLite calls most of them read-only, but not BEGIN IMMEDIATE.)
bool is_transaction_statement(sqlite3_stmt* stmt, std::string_view sql) {
  if (stmt == nullptr) return false;
  static constexpr std::string_view kWords[] = {"BEGIN",    "COMMIT",    "END",
                                                "ROLLBACK", "SAVEPOINT", "RELEASE"};
  const std::string word = first_keyword(sql);
  for (auto w : kWords) {
    if (word == w) return true;
  }
  return false;
}

// One element of a list, run for its effect. An element that would begin, end or mark a
// transaction is refused: the list is one transaction of its own, all or nothing.
Status run_element(sqlite3* db, std::string_view sql) {
  auto stmt = prepare_single(db, sql);
  if (!stmt) return std::move(stmt).take_error();
  if (is_transaction_statement(stmt->get(), sql)) {
    return error("Transaction statements are not allowed in a list of changes: " +
                 first_keyword(sql));
  }
  return execute_prepared(db, stmt->get());
}

// Whatever the list ran, the cached pages no longer count (the list may also have changed a
// pragma or attached a database, which no change counter shows).
Status run_list(sqlite3* db, const std::vector<std::string>& list) {
  forget_page_cache(db);
  if (list.empty()) return ok_status();
  const bool outer_transaction = sqlite3_get_autocommit(db) == 0;
  if (auto s = execute(db, std::string("SAVEPOINT ") + kSavepoint + ";"); !s) return s;
  // Undoes the whole list. A failure here can only mean that SQLite already rolled the
  // transaction back itself.
  auto undo = [&] {
    sqlite3_exec(db, "ROLLBACK TO orvel_update;", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "RELEASE orvel_update;", nullptr, nullptr, nullptr);
  };
  try {
    for (const auto& sql : list) {
      if (auto s = run_element(db, sql); !s) {
        undo();
        return s;
      }
    }
  } catch (...) {
    // Out of memory halfway: nothing of the list may stay, inside an outer transaction too.
    undo();
    throw;
  }
  if (auto s = execute(db, std::string("RELEASE ") + kSavepoint + ";"); !s) {
    undo();
    return s;
  }
  // The list's savepoint was its only transaction; one still open now was left by the list.
  if (!outer_transaction && sqlite3_get_autocommit(db) == 0) {
    sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
    return error("The list of changes left a transaction open; nothing of it was applied");
  }
  return ok_status();
}

// The console's text of a REAL: the shortest digits that read back as the same value, written
// out positionally, never with an exponent.
std::string real_text(double d) {
  if (!std::isfinite(d)) return std::isnan(d) ? "nan" : d < 0 ? "-inf" : "inf";
  std::string out = std::signbit(d) ? "-" : "";
  const auto [digits, point] = shortest_digits(d);
  const long n = static_cast<long>(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= n) {
    out += digits;
    out.append(static_cast<std::size_t>(point - n), '0');
  } else {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(point));
  }
  return out;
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
