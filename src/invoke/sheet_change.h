// Changing a sheet and running the console's SQL.
//
// All four bodies take the store's lock for their whole run. invoke_update and
// invoke_query_console run the SQL they are given unchanged: that is their purpose.
#ifndef ORVEL_INVOKE_SHEET_CHANGE_H_
#define ORVEL_INVOKE_SHEET_CHANGE_H_

#include <string>
#include <vector>

#include "db_manager.h"

namespace orvel {

Status invoke_update(const DbManager& manager, const std::string& table,
                     const std::vector<std::string>& list);
Status invoke_remove(const DbManager& manager, const std::string& table);
Status invoke_table_name_change(const DbManager& manager, const std::string& old_name,
                                const std::string& new_name);
Result<std::vector<std::vector<std::string>>> invoke_query_console(const DbManager& manager,
                                                                   const std::string& query);

}  // namespace orvel

#endif  // ORVEL_INVOKE_SHEET_CHANGE_H_
