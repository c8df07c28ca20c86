// The running application as commands and workers see it: the way to send events to the pages.
//
// Thread-safety: `emit` may be called from any thread, and by several at once; each event
// reaches the pages of every window in the order in which its sender called emit.
#ifndef ORVEL_INVOKE_APP_HANDLE_H_
#define ORVEL_INVOKE_APP_HANDLE_H_

#include <functional>
#include <string>

#include "base/json.h"

namespace orvel {

inline constexpr const char kEventFirst[] = "emit-first";    // payload null
inline constexpr const char kEventOpen[] = "emit-open";      // payload: the table name
inline constexpr const char kEventFinish[] = "emit-finish";  // payload null
// A worker that failed: {"kind": "open"|"create"|"export", "table", "file", "message"}.
inline constexpr const char kEventError[] = "emit-error";

using EmitFn = std::function<void(const std::string& event, const Json& payload)>;

struct AppHandle {
  EmitFn emit;

  void send(const std::string& event, const Json& payload) const {
    if (emit) emit(event, payload);
  }

  // Tells the pages that a worker failed. `kind` is "open", "create" or "export"; `file` is
  // null for a blank sheet.
  void send_worker_error(const std::string& kind, const std::string& table, const Json& file,
                         const std::string& message) const {
    Json payload = Json::object();
    payload["kind"] = kind;
    payload["table"] = table;
    payload["file"] = file;
    payload["message"] = message;
    send(kEventError, payload);
  }
};

}  // namespace orvel

#endif  // ORVEL_INVOKE_APP_HANDLE_H_
