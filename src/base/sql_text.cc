/*
 * Prepares SQL text into statements, runs them, and turns each SQLite failure into the layer's
 * error text. prepare_single and execute_batch both walk the text by the tail pointer SQLite
 * returns, and stop when a prepare consumes nothing. execute builds on prepare_single,
 * check_no_parameters and step. Column readers check the stored kind before converting.
 */
#include "base/sql_text.h"

namespace orvel {

std::string quote_ident(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out.push_back('"');
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string error_text(sqlite3* db, int rc) {
  // The connection's message is used only when its current code matches rc, since otherwise it may
  // describe an earlier failure; the generic text for rc is used instead.
  if (db != nullptr && sqlite3_errcode(db) == rc) return sqlite3_errmsg(db);
  const char* s = sqlite3_errstr(rc);
  return s ? s : "unknown error";
}

namespace {

// Rules 1 and 2 for a statement that failed to prepare.
Error prepare_error(sqlite3* db, int rc, std::string_view sql) {
  int offset = sqlite3_error_offset(db);
  // Masking with 0xFF strips the extended part of the code, which these connections report. An
  // offset of -1 means SQLite knows no position.
  if ((rc & 0xFF) == SQLITE_ERROR && offset >= 0) {
    return error(std::string(sqlite3_errmsg(db)) + " in " + std::string(sql) + " at offset " +
                 std::to_string(offset));
  }
  return error(error_text(db, rc));
}

}  // namespace

Result<Stmt> prepare_single(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  if (rc != SQLITE_OK) return prepare_error(db, rc, sql);
  Stmt stmt(raw);
  // tail points into sql just past the first statement; a null tail counts as the whole text
  // consumed.
  std::string_view rest =
      sql.substr(tail ? static_cast<std::size_t>(tail - sql.data()) : sql.size());
  // Only the first further statement is prepared; empty statements and comments before it are
  // stepped over one at a time, so a text of any length costs no stack.
  while (!rest.empty()) {
    // SQLite stops reading at a NUL, so whatever stands there and after is a further text that
    // it would never look at; it must not be taken for nothing.
    if (rest.front() == '\0') return error("Multiple statements provided");
    sqlite3_stmt* next_raw = nullptr;
    const char* next_tail = nullptr;
    rc = sqlite3_prepare_v2(db, rest.data(), static_cast<int>(rest.size()), &next_raw, &next_tail);
    if (rc != SQLITE_OK) return prepare_error(db, rc, rest);
    Stmt next(next_raw);
    // Any further real statement makes the text refused, even one that would prepare fine; next is
    // finalized on return.
    if (next != nullptr) return error("Multiple statements provided");
    std::size_t used = next_tail ? static_cast<std::size_t>(next_tail - rest.data()) : rest.size();
    // A prepare that consumed nothing would repeat forever, so it is refused too.
    if (used == 0) return error("Multiple statements provided");
    rest.remove_prefix(used);
  }
  return stmt;
}

Status check_no_parameters(sqlite3_stmt* stmt) {
  int needed = stmt ? sqlite3_bind_parameter_count(stmt) : 0;
  if (needed != 0) {
    return error("Wrong number of parameters passed to query. Got 0, needed " +
                 std::to_string(needed));
  }
  return ok_status();
}

Result<int> step(sqlite3* db, sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
  return error(error_text(db, rc));
}

Status execute(sqlite3* db, std::string_view sql) {
  auto stmt = prepare_single(db, sql);
  if (!stmt) return std::move(stmt).take_error();
  return execute_prepared(db, stmt->get());
}

Status execute_prepared(sqlite3* db, sqlite3_stmt* stmt) {
  if (auto p = check_no_parameters(stmt); !p) return p;
  auto rc = step(db, stmt);
  if (!rc) return std::move(rc).take_error();
  // The statement is stepped only once: a row means it was a query, and its other rows are never
  // read.
  if (rc.value() == SQLITE_ROW)
    return error("Execute returned results - did you mean to call query?");
  return ok_status();
}

Status execute_batch(sqlite3* db, std::string_view sql) {
  while (!sql.empty()) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    if (rc != SQLITE_OK) return prepare_error(db, rc, sql);
    Stmt stmt(raw);
    // A null stmt is a stretch of white space or comments, and only its tail is consumed.
    if (stmt) {
      int s;
      do {
        s = sqlite3_step(stmt.get());
      } while (s == SQLITE_ROW);
      if (s != SQLITE_DONE) return error(error_text(db, s));
    }
    std::size_t used = tail ? static_cast<std::size_t>(tail - sql.data()) : sql.size();
    // SQLite reads no further than a NUL: what follows it would be prepared again and again.
    if (used == 0) return error("Multiple statements provided");
    sql.remove_prefix(used);
  }
  return ok_status();
}

const char* value_kind_name(int sqlite_type) {
  switch (sqlite_type) {
    case SQLITE_NULL:
      return "Null";
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    default:
      return "Blob";
  }
}

Error invalid_column_type(sqlite3_stmt* stmt, int index) {
  const char* name = sqlite3_column_name(stmt, index);
  return error(std::string("Invalid column type ") +
               value_kind_name(sqlite3_column_type(stmt, index)) +
               " at index: " + std::to_string(index) + ", name: " + (name ? name : ""));
}

Result<std::int64_t> column_int64(sqlite3_stmt* stmt, int index) {
  // No conversion is done, so a text or real value holding a number fails here.
  if (sqlite3_column_type(stmt, index) != SQLITE_INTEGER) return invalid_column_type(stmt, index);
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt, index));
}

}  // namespace orvel
