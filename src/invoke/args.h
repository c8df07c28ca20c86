// Decoding of command arguments from the page's JSON object.
//
// Each decoder turns one JSON value into a typed value or the reader's description of why it
// can't ("invalid type: string \"x\", expected u32"). ArgReader looks arguments up by key and
// wraps a failure in the text that refuses the request:
//   invalid args `KEY` for command `NAME`: DETAIL
// Pure functions; thread-safe.
#ifndef ORVEL_INVOKE_ARGS_H_
#define ORVEL_INVOKE_ARGS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace orvel {

// One condition of a page read: all three texts as sent.
struct Filter {
  std::string column;
  std::string op;  // "operator" on the wire
  std::string value;
};

// Sort keys and directions in the order the page sent them; a repeated key keeps its first
// place and its last direction, as a JSON reader that builds a map would.
using OrderEntries = std::vector<std::pair<std::string, std::string>>;

// How the reader names a value it did not expect: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"a\"", "sequence", "map".
std::string describe_unexpected(const Json& v);

Result<std::string> decode_string(const Json& v);
Result<bool> decode_bool(const Json& v);
// `expected` names the wanted type in the message: "u32", "u64" or "usize".
Result<std::uint64_t> decode_unsigned(const Json& v, std::uint64_t max, std::string_view expected);
Result<std::vector<std::string>> decode_strings(const Json& v);
Result<OrderEntries> decode_order(const Json& v);
Result<Filter> decode_filter(const Json& v);
Result<std::vector<Filter>> decode_filters(const Json& v);

// Looks up and decodes the arguments of one request, one key at a time, in the caller's order.
// `args` is the request's argument value: normally an object; a binary value stands for a
// request whose arguments arrived as raw bytes.
struct ArgReader {
  std::string_view command;
  const Json& args;

  // A required argument: a missing key refuses the request.
  template <typename T, typename Decode>
  Result<T> required(std::string_view key, Decode decode) const {
    if (args.is_binary()) return refuse(key, bytes_payload(key));
    const Json* v = find_key(args, key);
    if (v == nullptr) {
      return refuse(
          key, "command " + std::string(command) + " missing required key " + std::string(key));
    }
    Result<T> r = decode(*v);
    if (!r) return refuse(key, r.error());
    return r;
  }

  // An optional argument: absent both when the key is missing and when its value is null.
  template <typename T, typename Decode>
  Result<std::optional<T>> optional(std::string_view key, Decode decode) const {
    if (args.is_binary()) return refuse(key, bytes_payload(key));
    const Json* v = find_key(args, key);
    if (v == nullptr || v->is_null()) return std::optional<T>();
    Result<T> r = decode(*v);
    if (!r) return refuse(key, r.error());
    return std::optional<T>(std::move(r).value());
  }

  Error refuse(std::string_view key, const std::string& detail) const;
  std::string bytes_payload(std::string_view key) const;
};

// Decoders in the shapes ArgReader takes.
inline Result<std::uint64_t> decode_u32(const Json& v) {
  return decode_unsigned(v, UINT32_MAX, "u32");
}
inline Result<std::uint64_t> decode_u64(const Json& v) {
  return decode_unsigned(v, UINT64_MAX, "u64");
}
inline Result<std::uint64_t> decode_usize(const Json& v) {
  return decode_unsigned(v, UINT64_MAX, "usize");
}

}  // namespace orvel

#endif  // ORVEL_INVOKE_ARGS_H_
