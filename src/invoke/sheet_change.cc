#include "invoke/sheet_change.h"

namespace orvel {

Status invoke_update(const DbManager&, const std::string&, const std::vector<std::string>&) {
  return error("invoke_update is not built yet");
}

Status invoke_remove(const DbManager&, const std::string&) {
  return error("invoke_remove is not built yet");
}

Status invoke_table_name_change(const DbManager&, const std::string&, const std::string&) {
  return error("invoke_table_name_change is not built yet");
}

Result<std::vector<std::vector<std::string>>> invoke_query_console(const DbManager&,
                                                                   const std::string&) {
  return error("invoke_query_console is not built yet");
}

}  // namespace orvel
