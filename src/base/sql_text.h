// SQL text and the database layer's error texts.
//
// Every statement the core builds writes a varying name through quote_ident, and every SQLite
// failure becomes a text through the functions here, so that all commands and workers answer
// alike:
//   1. a statement that can't be prepared, with SQLite's generic error and a known byte offset:
//      MESSAGE " in " STATEMENT " at offset " OFFSET;
//   2. any other failure: the connection's message when its current error code is the failing
//      code, otherwise SQLite's generic text for the code;
//   3. the layer's own checks: "Multiple statements provided", "Wrong number of parameters
//      passed to query. Got 0, needed N", "Invalid column type KIND at index: I, name: NAME",
//      "Execute returned results - did you mean to call query?".
// None of these functions takes the store's lock: callers hold it (they get the connection from
// with_store) for as long as they use the connection or a statement prepared on it.
#ifndef ORVEL_BASE_SQL_TEXT_H_
#define ORVEL_BASE_SQL_TEXT_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "base/result.h"

namespace orvel {

// A name written as a quoted identifier: "na""me".
std::string quote_ident(std::string_view name);

// Rule 2 for the failing result code `rc` on `db` (which may be null).
std::string error_text(sqlite3* db, int rc);

struct StmtDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
// A prepared statement; null for a text that holds no statement (only white space or comments).
using Stmt = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// Prepares `sql` as exactly one statement. Only the first further statement after it is
// prepared (never run), to tell "Multiple statements provided" from its own preparation error;
// empty statements and comments before it are skipped. A NUL byte after the first statement
// counts as a further text (SQLite reads no further than a NUL). Costs no stack per statement.
Result<Stmt> prepare_single(sqlite3* db, std::string_view sql);

// The parameter check of a statement run with no bound values.
Status check_no_parameters(sqlite3_stmt* stmt);

// One step of `stmt`: SQLITE_ROW, SQLITE_DONE, or the failure as an error text. A null statement
// fails as SQLite's misuse result.
Result<int> step(sqlite3* db, sqlite3_stmt* stmt);

// Runs `sql` for its effect: one statement, no parameters, stepped once; a result row fails.
Status execute(sqlite3* db, std::string_view sql);
// The same for a statement already prepared (null: a text without a statement).
Status execute_prepared(sqlite3* db, sqlite3_stmt* stmt);

// Runs every statement of `sql` in turn, ignoring any rows they yield (pragma batches).
Status execute_batch(sqlite3* db, std::string_view sql);

// "Null", "Integer", "Real", "Text" or "Blob".
const char* value_kind_name(int sqlite_type);

// Rule 3's text for a value of the wrong kind in result column `index`.
Error invalid_column_type(sqlite3_stmt* stmt, int index);

// Column `index` of the current row as an integer; any other kind fails.
Result<std::int64_t> column_int64(sqlite3_stmt* stmt, int index);

}  // namespace orvel

#endif  // ORVEL_BASE_SQL_TEXT_H_
