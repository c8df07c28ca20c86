// The page bridge's wire format (docs/bridge.md): requests from the page, and the scripts that
// hand answers and events back to it.
//
// Thread-safety: pure functions.
#ifndef ORVEL_SHELL_BRIDGE_MESSAGE_H_
#define ORVEL_SHELL_BRIDGE_MESSAGE_H_

#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace orvel {

struct BridgeRequest {
  Json id;  // a number, echoed back as sent
  std::string cmd;
  Json args;  // always an object
};

// Parses one posted message, `{"id", "cmd", "args"}`. A message without a usable id can't be
// answered: `id` in the error case holds the id when there was one (so the caller can answer
// the error), or nothing; a message that is no JSON, or nests deeper than kMaxJsonDepth, still
// yields the id it had sent before the fault.
struct BridgeParse {
  std::optional<BridgeRequest> request;
  std::optional<Json> id;
  std::string error;
};
BridgeParse parse_bridge_request(std::string_view message);

// The script that delivers a message to the page: "window.__orvelReceive(TEXT)", TEXT being the
// message as one JSON string literal that the page parses (WebKit reads a long string literal far
// faster than it compiles the same data as an object literal, which matters for pages of tens of
// thousands of rows); guarded so a page that has not loaded its bridge yet raises nothing.
std::string receive_script(std::string_view message_json);

// The messages themselves. `value_json` is already JSON text.
std::string answer_ok_message(const Json& id, std::string_view value_json);
std::string answer_error_message(const Json& id, std::string_view error_text);
std::string event_message(std::string_view event, const Json& payload);

}  // namespace orvel

#endif  // ORVEL_SHELL_BRIDGE_MESSAGE_H_
