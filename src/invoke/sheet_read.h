// Reading a sheet: its live row count and data columns, and one page of its rows.
//
// Both bodies take the store's lock for their whole run and never change the database.
// invoke_select answers as its straightforward statements would (a live row count, one page
// statement, a numbering of the whole sheet), but outside a transaction it reuses, while the
// database stays as it is, the positions and the ids a filter and sort select (page_cache.h),
// so that a page costs about as much as its own rows. Rows with equal sort keys come by `id`,
// as the page statement gives them; rows of equal `ordinal` without a sort come in an order of
// SQLite's choosing with filters, else by `id`. A page's neighbour keys come from the same
// ranking of the sheet, so no page costs more than numbering the whole sheet.
#ifndef ORVEL_INVOKE_SHEET_READ_H_
#define ORVEL_INVOKE_SHEET_READ_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db_manager.h"
#include "invoke/args.h"
#include "base/json.h"

namespace orvel {

struct SheetInfoResult {
  std::int64_t total;
  std::vector<std::string> columns;
};

struct SheetSelectResult {
  std::int64_t total;
  std::vector<std::vector<std::string>> data;
  std::vector<std::int64_t> ids;
  std::vector<double> ordinals;
  // Per answered row: its stored `ordinal`, and the stored `ordinal` of the live rows just
  // before and just after it in display order (absent for the first and the last, and
  // where the stored value is not a number: a NULL, a text or a blob).
  // The page places rows it inserts between these, whatever the page's sort or filters.
  std::vector<std::optional<double>> stored;
  std::vector<std::optional<double>> before;
  std::vector<std::optional<double>> after;
};

struct SelectArgs {
  std::string table;
  std::vector<std::string> columns;
  std::uint64_t offset;
  std::uint64_t limit;
  OrderEntries order;
  std::vector<Filter> filters;
};

Result<SheetInfoResult> invoke_info(const DbManager& manager, const std::string& table);
Result<SheetSelectResult> invoke_select(const DbManager& manager, const SelectArgs& args);

}  // namespace orvel

#endif  // ORVEL_INVOKE_SHEET_READ_H_
