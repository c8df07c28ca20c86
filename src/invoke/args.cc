/*
 * Turns JSON argument values into typed values, with error texts in the reader's wording. Each
 * decoder checks the value's JSON type first and names what it got through `describe_unexpected`.
 * The list decoders stop at the first bad element and return that element's error unchanged.
 * ArgReader's two out-of-line helpers build the refusal text that wraps any of these errors.
 */
#include "invoke/args.h"

#include <cstdio>

namespace orvel {
namespace {

// Writes `s` the way the reader's messages quote a string: in double quotes, with quotes,
// backslashes and characters that don't print escaped.
std::string debug_quoted(const std::string& s) {
  // Decodes UTF-8 by hand only to classify each code point; every character that is not escaped is
  // copied as its original bytes.
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte alone sets the length, so a stray continuation byte counts as a two-byte lead.
    // A sequence cut off by the end of the string is shortened to the bytes that remain.
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + n > s.size()) n = s.size() - i;
    char32_t cp = c;
    if (n > 1) {
      // Keeps the payload bits of the lead byte. For n=2 the mask is 0x7F>>2 = 0x1F, and for n=3
      // it is 0x0F.
      cp = c & (0x7F >> n);
      for (std::size_t k = 1; k < n; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    switch (cp) {
      case '\0':
        out += "\\0";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default: {
        // Control characters, separators other than the space, format and private-use
        // characters are shown by their code point.
        bool hidden = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xA0 || cp == 0xAD ||
                      cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200F) ||
                      (cp >= 0x2028 && cp <= 0x202F) || (cp >= 0x205F && cp <= 0x2064) ||
                      cp == 0x3000 || (cp >= 0xE000 && cp <= 0xF8FF) || cp == 0xFEFF ||
                      (cp >= 0xFFF9 && cp <= 0xFFFB);
        if (hidden) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
          out += buf;
        } else {
          out.append(s, i, n);
        }
      }
    }
    i += n;
  }
  out += "\"";
  return out;
}

Error invalid_type(const Json& v, std::string_view expected) {
  return error("invalid type: " + describe_unexpected(v) + ", expected " + std::string(expected));
}

Error invalid_value(const Json& v, std::string_view expected) {
  return error("invalid value: " + describe_unexpected(v) + ", expected " + std::string(expected));
}

}  // namespace

// Each JSON type gets a fixed phrase. A discarded value falls out of the switch and is called
// "unit value".
std::string describe_unexpected(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + format_double(v.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + debug_quoted(v.get_ref<const std::string&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
    case Json::value_t::discarded:
      break;
  }
  return "unit value";
}

Result<std::string> decode_string(const Json& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.get<std::string>();
}

Result<bool> decode_bool(const Json& v) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  return v.get<bool>();
}

// Floats, strings and all other non-integers are a type error. In-range integers of either
// signedness pass. For example, -1 against u32 gives "invalid value: integer `-1`, expected u32".
Result<std::uint64_t> decode_unsigned(const Json& v, std::uint64_t max, std::string_view expected) {
  if (v.is_number_unsigned()) {
    std::uint64_t n = v.get<std::uint64_t>();
    if (n > max) return invalid_value(v, expected);
    return n;
  }
  if (v.is_number_integer()) {
    // Parsed JSON gives signed integers for negative numbers only; a value built in code may be
    // signed and still in range.
    std::int64_t n = v.get<std::int64_t>();
    // Checking the sign before the cast stops a negative number from wrapping into a huge unsigned
    // value.
    if (n >= 0 && static_cast<std::uint64_t>(n) <= max) return static_cast<std::uint64_t>(n);
    return invalid_value(v, expected);
  }
  return invalid_type(v, expected);
}

Result<std::vector<std::string>> decode_strings(const Json& v) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    auto s = decode_string(e);
    // The first bad element ends decoding; its error is returned without its index.
    if (!s) return std::move(s).take_error();
    out.push_back(std::move(s).value());
  }
  return out;
}

Result<OrderEntries> decode_order(const Json& v) {
  if (!v.is_object()) return invalid_type(v, "a map");
  OrderEntries out;
  // Entries are appended in the object's own iteration order. The inner scan replaces the
  // direction of a key already seen, instead of adding a second entry.
  for (const auto& [key, value] : v.get_ref<const Json::object_t&>()) {
    auto dir = decode_string(value);
    if (!dir) return std::move(dir).take_error();
    bool replaced = false;
    for (auto& entry : out) {
      if (entry.first == key) {
        entry.second = dir.value();
        replaced = true;
      }
    }
    if (!replaced) out.emplace_back(key, std::move(dir).value());
  }
  return out;
}

// Accepts either [column, operator, value] or an object with those three keys; any value that is
// not a string is a type error.
Result<Filter> decode_filter(const Json& v) {
  static constexpr const char* kFields[3] = {"column", "operator", "value"};
  std::string fields[3];
  if (v.is_array()) {
    std::size_t len = v.size();
    for (std::size_t i = 0; i < 3; ++i) {
      // The length reported is the count actually found. For example, a two-element array gives
      // "invalid length 2, expected struct Filter with 3 elements".
      if (i >= len) {
        return error("invalid length " + std::to_string(i) +
                     ", expected struct Filter with 3 elements");
      }
      auto s = decode_string(v[i]);
      if (!s) return std::move(s).take_error();
      fields[i] = std::move(s).value();
    }
    // The first three elements are decoded before this check, so a bad type among them is reported
    // ahead of excess length.
    if (len > 3)
      return error("invalid length " + std::to_string(len) + ", expected fewer elements in array");
  } else if (v.is_object()) {
    bool seen[3] = {false, false, false};
    // Keys other than the three field names are ignored.
    for (const auto& [key, value] : v.get_ref<const Json::object_t&>()) {
      for (int i = 0; i < 3; ++i) {
        if (key != kFields[i]) continue;
        if (seen[i]) return error(std::string("duplicate field `") + kFields[i] + "`");
        auto s = decode_string(value);
        if (!s) return std::move(s).take_error();
        fields[i] = std::move(s).value();
        seen[i] = true;
      }
    }
    for (int i = 0; i < 3; ++i) {
      // Missing fields are reported in the order column, operator, value, and only the first one
      // missing is named.
      if (!seen[i]) return error(std::string("missing field `") + kFields[i] + "`");
    }
  } else {
    return invalid_type(v, "struct Filter");
  }
  return Filter{std::move(fields[0]), std::move(fields[1]), std::move(fields[2])};
}

Result<std::vector<Filter>> decode_filters(const Json& v) {
  if (!v.is_array()) return invalid_type(v, "a sequence");
  std::vector<Filter> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    auto f = decode_filter(e);
    if (!f) return std::move(f).take_error();
    out.push_back(std::move(f).value());
  }
  return out;
}

// For example, key "table" of command "invoke_info" gives "invalid args `table` for command
// `invoke_info`: " followed by the detail.
Error ArgReader::refuse(std::string_view key, const std::string& detail) const {
  return error("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
               "`: " + detail);
}

std::string ArgReader::bytes_payload(std::string_view key) const {
  return "command " + std::string(command) + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

}  // namespace orvel
