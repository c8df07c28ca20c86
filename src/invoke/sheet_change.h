// Changing a sheet and running the console's SQL.
//
// All four bodies take the store's lock for their whole run. invoke_update and
// invoke_query_console run the SQL they are given unchanged: that is their purpose.
// invoke_update runs its whole list inside one savepoint: when an element fails, nothing of the
// list stays and the answer is that element's error text. The savepoint nests inside a
// transaction that the console left open.
#ifndef ORVEL_INVOKE_SHEET_CHANGE_H_
#define ORVEL_INVOKE_SHEET_CHANGE_H_

#include <string>
#include <vector>

#include <sqlite3.h>

#include "db_manager.h"

namespace orvel {

Status invoke_update(const DbManager& manager, const std::string& table,
                     const std::vector<std::string>& list);
Status invoke_remove(const DbManager& manager, const std::string& table);
Status invoke_table_name_change(const DbManager& manager, const std::string& old_name,
                                const std::string& new_name);
// The console's text of result column `index` of the current row: NULL "", INTEGER in decimal,
// REAL in shortest positional form ("inf", "-inf"), TEXT with ill-formed UTF-8 replaced by
// U+FFFD, BLOB as "[1, 2]".
std::string console_value_text(sqlite3_stmt* stmt, int index);

Result<std::vector<std::vector<std::string>>> invoke_query_console(const DbManager& manager,
                                                                   const std::string& query);

}  // namespace orvel

#endif  // ORVEL_INVOKE_SHEET_CHANGE_H_
