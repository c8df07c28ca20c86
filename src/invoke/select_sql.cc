#include "invoke/select_sql.h"

namespace orvel {

// Provisional, until the sheet reads are built.
Result<std::vector<std::string>> sheet_column_names(sqlite3*, const std::string&) {
  return error("sheet_column_names is not built yet");
}

Status check_select_items(const std::vector<std::string>&, const std::vector<std::string>&,
                          const OrderEntries&, const std::vector<Filter>&) {
  return error("check_select_items is not built yet");
}

std::string page_statement(const std::string&, const std::vector<std::string>&, const OrderEntries&,
                           const std::vector<Filter>&, std::uint64_t, std::uint64_t) {
  return "";
}

}  // namespace orvel
