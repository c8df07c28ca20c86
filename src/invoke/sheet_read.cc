#include "invoke/sheet_read.h"

namespace orvel {

Result<SheetInfoResult> invoke_info(const DbManager&, const std::string&) {
  return error("invoke_info is not built yet");
}

Result<SheetSelectResult> invoke_select(const DbManager&, const SelectArgs&) {
  return error("invoke_select is not built yet");
}

Json to_json(const SheetInfoResult& r) {
  Json j = Json::object();
  j["total"] = r.total;
  j["columns"] = r.columns;
  return j;
}

Json to_json(const SheetSelectResult& r) {
  Json j = Json::object();
  j["total"] = r.total;
  j["data"] = r.data;
  j["ids"] = r.ids;
  j["ordinals"] = r.ordinals;
  return j;
}

}  // namespace orvel
