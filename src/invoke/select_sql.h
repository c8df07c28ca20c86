// The page statement of a sheet read, shared by invoke_select and the export's optional sort
// and filters: checking what the page sent against the sheet's columns, and building the SQL.
//
// Callers hold the store's lock.
#ifndef ORVEL_INVOKE_SELECT_SQL_H_
#define ORVEL_INVOKE_SELECT_SQL_H_

#include <cstdint>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "invoke/args.h"
#include "invoke/result.h"

namespace orvel {

// Every name `PRAGMA table_info` lists for `table`, in table order (none for a missing table).
Result<std::vector<std::string>> sheet_column_names(sqlite3* db, const std::string& table);

// Checks every entry of `columns`, every filter (column, operator, value) and every sort key and
// direction against `names`; the first item that breaks a rule is refused with a text that
// names it.
Status check_select_items(const std::vector<std::string>& names,
                          const std::vector<std::string>& columns, const OrderEntries& order,
                          const std::vector<Filter>& filters);

// "SELECT id, ordinal, <columns> FROM <table> WHERE <filters> AND deleted_at IS NULL
//  ORDER BY <order or ordinal> [LIMIT l OFFSET o]", with no semicolon; `limit` 0 adds no LIMIT.
std::string page_statement(const std::string& table, const std::vector<std::string>& columns,
                           const OrderEntries& order, const std::vector<Filter>& filters,
                           std::uint64_t limit, std::uint64_t offset);

}  // namespace orvel

#endif  // ORVEL_INVOKE_SELECT_SQL_H_
