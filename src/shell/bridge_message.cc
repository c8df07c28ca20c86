/*
 * Translates between the page bridge's JSON messages and the shell's requests and answers.
 * parse_bridge_request validates a posted message field by field and keeps the id whenever it can,
 * so even a bad request can usually be answered. The answer and event builders write JSON text
 * directly, and receive_script wraps any of them as a quoted string for the page's receive
 * function.
 */
#include "shell/bridge_message.h"

namespace orvel {

BridgeParse parse_bridge_request(std::string_view message) {
  BridgeParse out;
  Json partial;
  auto parsed = parse_json(message, &partial);
  if (!parsed) {
    // The page writes the id first, so a request that breaks further on can still be answered.
    if (const Json* id = find_key(partial, "id"); id != nullptr && id->is_number()) out.id = *id;
    out.error = "invalid request: " + parsed.error();
    return out;
  }
  const Json& obj = parsed.value();
  const Json* id = find_key(obj, "id");
  if (id == nullptr || !id->is_number()) {
    out.error = "invalid request: \"id\" must be a number";
    return out;
  }
  out.id = *id;
  const Json* cmd = find_key(obj, "cmd");
  if (cmd == nullptr || !cmd->is_string()) {
    out.error = "invalid request: \"cmd\" must be a string";
    return out;
  }
  const Json* args = find_key(obj, "args");
  // A missing or null "args" is accepted and becomes an empty object below; any other non-object
  // type is refused.
  if (args != nullptr && !args->is_object() && !args->is_null()) {
    out.error = "invalid request: \"args\" must be an object";
    return out;
  }
  out.request = BridgeRequest{*id, cmd->get<std::string>(),
                              args && args->is_object() ? *args : Json::object()};
  return out;
}

std::string receive_script(std::string_view message_json) {
  std::string s = "window.__orvelReceive&&window.__orvelReceive(";
  // The reserve allows an eighth extra for escapes plus a little slack: an 800-byte message
  // reserves the prefix plus 908 bytes, so most messages need no reallocation.
  s.reserve(s.size() + message_json.size() + message_json.size() / 8 + 8);
  append_json_string(message_json, s);
  s += ");";
  return s;
}

std::string answer_ok_message(const Json& id, std::string_view value_json) {
  std::string s = "{\"id\":";
  append_json(id, s);
  s += ",\"ok\":true,\"value\":";
  // `value_json` is appended unescaped, so it must already be valid JSON or the whole answer fails
  // to parse on the page.
  s.append(value_json);
  s += "}";
  return s;
}

std::string answer_error_message(const Json& id, std::string_view error_text) {
  std::string s = "{\"id\":";
  append_json(id, s);
  s += ",\"ok\":false,\"error\":";
  // Error text is quoted and escaped, unlike the ok value, so any message text is safe to pass.
  append_json_string(error_text, s);
  s += "}";
  return s;
}

std::string event_message(std::string_view event, const Json& payload) {
  std::string s = "{\"event\":";
  append_json_string(event, s);
  s += ",\"payload\":";
  append_json(payload, s);
  s += "}";
  return s;
}

}  // namespace orvel
