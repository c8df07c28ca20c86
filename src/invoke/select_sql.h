// The page statement of a sheet read, shared by invoke_select and the export's optional sort
// and filters: checking what the page sent against the sheet's columns, building the SQL, and
// reading its cells.
//
// Callers hold the store's lock for as long as they use the connection or a statement.
#ifndef ORVEL_INVOKE_SELECT_SQL_H_
#define ORVEL_INVOKE_SELECT_SQL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "invoke/args.h"
#include "base/result.h"

namespace orvel {

// One row of `PRAGMA table_info`: the column's name, its declared type and its place in the
// primary key (0 when it is not part of it).
struct TableColumn {
  std::string name;
  std::string type;
  std::int64_t pk;
};

// `PRAGMA table_info("<table>");` in table order (no rows for a missing table). The name is
// read from the result column called "name" (ASCII case ignored) and must be a text.
Result<std::vector<TableColumn>> sheet_table_info(sqlite3* db, const std::string& table);

// Every name `PRAGMA table_info` lists for `table`, in table order (none for a missing table).
Result<std::vector<std::string>> sheet_column_names(sqlite3* db, const std::string& table);

// Whether `value` is exactly one SQL literal: a single-quoted text with every quote inside
// doubled, a finite decimal number (optional minus, digits, optional fraction and exponent), or
// NULL in capitals.
bool is_sql_literal(std::string_view value);

// Checks every entry of `columns`, every filter (column, operator, value) and every sort key and
// direction against `names`; the first item that breaks a rule is refused with a text that
// names it.
Status check_select_items(const std::vector<std::string>& names,
                          const std::vector<std::string>& columns, const OrderEntries& order,
                          const std::vector<Filter>& filters);

// "<filter> AND <filter> ...": the filters as the page statement's WHERE joins them.
std::string filter_condition(const std::vector<Filter>& filters);

// " FROM <table> WHERE <filters> AND deleted_at IS NULL ORDER BY <order or ordinal>": the page
// statement after its column list and before its LIMIT.
std::string page_statement_body(const std::string& table, const OrderEntries& order,
                                const std::vector<Filter>& filters);

// "SELECT id, ordinal, <columns> FROM <table> WHERE <filters> AND deleted_at IS NULL
//  ORDER BY <order or ordinal> [LIMIT l OFFSET o]", with no semicolon; `limit` 0 adds no LIMIT.
std::string page_statement(const std::string& table, const std::vector<std::string>& columns,
                           const OrderEntries& order, const std::vector<Filter>& filters,
                           std::uint64_t limit, std::uint64_t offset);

// The index of the first result column of `stmt` whose name equals `name` with ASCII case
// ignored; -1 when there is none.
int result_column_index(sqlite3_stmt* stmt, std::string_view name);

// Result column `index` of the current row as a cell: NULL gives the empty text and TEXT its
// text. INTEGER, REAL and BLOB fail with "Invalid column type ..."; a text that is not valid
// UTF-8 fails with "Invalid UTF-8 text at index: I, name: NAME".
Result<std::string> cell_text(sqlite3_stmt* stmt, int index);

}  // namespace orvel

#endif  // ORVEL_INVOKE_SELECT_SQL_H_
