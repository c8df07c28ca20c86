// JSON as the command layer reads and writes it.
//
// Requests are parsed with every key of an object kept, duplicates included and in the order
// sent, so that argument decoding can tell a duplicated field from a single one. Answers are
// written compactly, with doubles in the shortest form that reads back as the same value (the
// style "1.0", "2.5", "1e20") and NaN and the infinities as null. All functions are pure and
// thread-safe.
#ifndef ORVEL_BASE_JSON_H_
#define ORVEL_BASE_JSON_H_

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace orvel {

using Json = nlohmann::ordered_json;

// How deeply a parsed text may nest arrays and objects; the outermost one is level 1. Every step
// after parsing (copying a value, decoding arguments, writing JSON) recurses once per level, so
// a text nested deeper is refused while it is parsed, before its deep part is built.
inline constexpr std::size_t kMaxJsonDepth = 256;

// Parses one JSON text. Objects keep duplicate keys in order. Fails with the parser's message,
// or with json_depth_error() for a text nested deeper than kMaxJsonDepth. On failure `partial`,
// when given, receives the members of the outermost object that had been read whole before the
// failure (an empty object when there are none), so that a request can still be told apart.
Result<Json> parse_json(std::string_view text, Json* partial = nullptr);

// "arrays and objects nested deeper than 256 levels"
std::string json_depth_error();

// The value of `key` in `object`: the last occurrence when the key repeats, as a JSON reader that
// builds a map would keep it. nullptr when `object` is not an object or lacks the key.
const Json* find_key(const Json& object, std::string_view key);

// Writes `value` compactly. Strings that are not valid UTF-8 have each maximal ill-formed
// subpart replaced by U+FFFD (as lossy_utf8); doubles are written by format_double, non-finite ones
// as null.
std::string write_json(const Json& value);
void append_json(const Json& value, std::string& out);
void append_json_string(std::string_view text, std::string& out);

// The shortest run of decimal digits that reads back as the finite value |d|, and where its
// point stands: |d| = 0.DIGITS × 10^point (zero gives "0" and 1).
struct DecimalDigits {
  std::string digits;
  int point;
};
DecimalDigits shortest_digits(double d);

// The shortest decimal text that reads back as `d`: "1.0", "0.001", "1.5e300", "1e20", "-0.0";
// "NaN", "inf" and "-inf" for the non-finite values.
std::string format_double(double d);

}  // namespace orvel

#endif  // ORVEL_BASE_JSON_H_
