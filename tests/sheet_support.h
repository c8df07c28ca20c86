// Sheets for the sheet tests, made and edited through the command layer as the page does.
#ifndef ORVEL_TESTS_SHEET_SUPPORT_H_
#define ORVEL_TESTS_SHEET_SUPPORT_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace orvel::testing {

// `text` as a JSON string.
inline std::string json_text(const std::string& text) { return Json(text).dump(); }

// A blank sheet of `column` × `record`, ready (its emit-open seen); its table name.
inline std::string blank_sheet(Core& core, unsigned column, unsigned record) {
  Json table = core.ok("invoke_create_sheet", "{\"column\":" + std::to_string(column) +
                                                  ",\"record\":" + std::to_string(record) + "}");
  EXPECT_TRUE(core.log.wait_for(kEventOpen, &table));
  return table.is_string() ? table.get<std::string>() : std::string();
}

// invoke_update's reply for `list`.
inline Reply update(Core& core, const std::string& table, const std::vector<std::string>& list) {
  Json args = Json::object();
  args["table"] = table;
  args["list"] = list;
  return core.call("invoke_update", args.dump());
}

// The console's rows for `sql`, or its error text as the only cell.
inline Json console(Core& core, const std::string& sql) {
  Reply r = core.call("invoke_query_console", "{\"query\":" + json_text(sql) + "}");
  return r.ok ? parse_json(r.text).value() : Json(r.text);
}

// invoke_select's reply; `rest` holds the members after "table" of the JSON argument object.
inline Reply select(Core& core, const std::string& table, const std::string& rest) {
  return core.call("invoke_select", "{\"table\":" + json_text(table) + "," + rest + "}");
}

}  // namespace orvel::testing

#endif  // ORVEL_TESTS_SHEET_SUPPORT_H_
