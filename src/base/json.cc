/*
 * Parses request text into an ordered_json tree and writes values back as compact JSON. Parsing
 * runs the library's SAX parser into KeepDuplicatesSax, which builds the tree itself so that
 * repeated keys are appended instead of merged, and which stops once nesting reaches
 * kMaxJsonDepth. On failure, parse_json can still return the whole top-level members that were
 * read. Writing walks the tree recursively, using append_json_string for escaping and
 * format_double for numbers.
 */
#include "base/json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/utf8_text.h"

namespace orvel {
namespace {

// Builds an ordered_json tree, appending object members instead of merging repeated keys.
struct KeepDuplicatesSax {
  Json root;
  std::vector<Json*> open;  // the containers being filled, innermost last
  // Set by key() and consumed by the next place() into an object, since the parser reports a key
  // before its value.
  std::string pending_key;
  std::string message;

  // Attaches v to the innermost open container, or makes it the root, and returns where it now
  // lives. That pointer stays valid while the container is on `open`, because its parent gets no
  // new items until it closes.
  Json* place(Json v) {
    if (open.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& top = *open.back();
    if (top.is_array()) {
      auto& items = top.get_ref<Json::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    auto& members = top.get_ref<Json::object_t&>();
    // Appends to the underlying vector, bypassing ordered_map's own emplace, which would merge a
    // repeated key into the first one.
    members.Json::object_t::Container::emplace_back(std::move(pending_key), std::move(v));
    return &members.back().second;
  }

  bool null() { return place(nullptr), true; }
  bool boolean(bool b) { return place(b), true; }
  bool number_integer(Json::number_integer_t n) {
    // The lexer hands a minus sign to this callback only, so 0 here was written "-0": a negative
    // zero to any reader that keeps the sign.
    return place(n == 0 ? Json(-0.0) : Json(n)), true;
  }
  bool number_unsigned(Json::number_unsigned_t n) { return place(n), true; }
  bool number_float(Json::number_float_t d, const std::string&) {
    if (!std::isfinite(d)) {
      message = "number out of range";
      return false;
    }
    return place(d), true;
  }
  bool string(std::string& s) { return place(std::move(s)), true; }
  bool binary(Json::binary_t& b) { return place(Json::binary(std::move(b))), true; }
  bool open_container(Json v) {
    // `open` holds one entry per open container, so the 257th level is refused before it is built.
    if (open.size() >= kMaxJsonDepth) {
      message = json_depth_error();
      return false;
    }
    return open.push_back(place(std::move(v))), true;
  }
  bool start_object(std::size_t) { return open_container(Json::object()); }
  bool key(std::string& k) { return pending_key = std::move(k), true; }
  bool end_object() { return open.pop_back(), true; }
  bool start_array(std::size_t) { return open_container(Json::array()); }
  bool end_array() { return open.pop_back(), true; }
  // Keeps the library's text; returning false stops the parse, and sax_parse then returns false.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    message = e.what();
    return false;
  }
};

const char kHex[] = "0123456789abcdef";

}  // namespace

std::string json_depth_error() {
  return "arrays and objects nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
}

Result<Json> parse_json(std::string_view text, Json* partial) {
  KeepDuplicatesSax sax;
  bool ok = Json::sax_parse(text.begin(), text.end(), &sax);
  if (ok) return std::move(sax.root);
  if (partial != nullptr) {
    *partial = Json::object();
    // A root that is not an object leaves partial as the empty object set just above.
    if (sax.root.is_object()) {
      auto& members = sax.root.get_ref<Json::object_t&>();
      // A member whose value was still open when the parse stopped is not whole.
      if (sax.open.size() > 1 && !members.empty()) members.pop_back();
      *partial = std::move(sax.root);
    }
  }
  return error(sax.message.empty() ? "invalid JSON" : sax.message);
}

const Json* find_key(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto& members = object.get_ref<const Json::object_t&>();
  // Scanning from the back makes the last duplicate win.
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

// to_chars without a precision gives the shortest round-trip digits. Example: 1234.5 becomes
// "1.2345e+03", so digits are "12345" and point is 3 + 1 = 4.
DecimalDigits shortest_digits(double d) {
  // The scientific form "d.ddde±x" holds the shortest round-trip digits.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e_pos = sci.find('e');
  DecimalDigits out{std::string(), 0};
  for (char c : sci.substr(0, e_pos))
    if (c != '.') out.digits.push_back(c);
  out.point = std::atoi(std::string(sci.substr(e_pos + 1)).c_str()) + 1;
  return out;
}

// Worked cases: 100 gives digits "1", kk 3, k 2, so "100.0". 2.5 gives "25" with kk 1, so "2.5".
// 0.00001 gives kk -4, so "0.00001". 1e-6 gives kk -5, so exponent form "1e-6". 1e20 gives kk 21,
// which is past 16, so "1e20".
std::string format_double(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  std::string out;
  if (std::signbit(d)) out.push_back('-');
  d = std::fabs(d);
  if (d == 0) return out + "0.0";

  auto [digits, kk] = shortest_digits(d);  // the decimal point stands after kk digits
  int length = static_cast<int>(digits.size());
  int k = kk - length;  // value = digits × 10^k

  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(k, '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, kk);
    out += '.';
    out += digits.substr(kk);
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(-kk, '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

void append_json_string(std::string_view s, std::string& out) {
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // A positive n is the length of a valid sequence, copied as is. A negative n is the length of
    // the ill-formed bytes, which are replaced by one U+FFFD.
    if (c >= 0x80) {
      const int n = utf8_sequence_at(s, i);
      if (n > 0) {
        out.append(s.substr(i, static_cast<std::size_t>(n)));
        i += static_cast<std::size_t>(n);
      } else {
        out += "\xEF\xBF\xBD";
        i += static_cast<std::size_t>(-n);
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

// Negative zero arrives here as a float, so it is written as "-0.0". Binary values are written as
// an array of byte numbers, and discarded values as null.
void append_json(const Json& v, std::string& out) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      out += "null";
      break;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      break;
    case Json::value_t::number_integer:
      out += std::to_string(v.get<std::int64_t>());
      break;
    case Json::value_t::number_unsigned:
      out += std::to_string(v.get<std::uint64_t>());
      break;
    case Json::value_t::number_float: {
      double d = v.get<double>();
      out += std::isfinite(d) ? format_double(d) : "null";
      break;
    }
    case Json::value_t::string:
      append_json_string(v.get_ref<const std::string&>(), out);
      break;
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& e : v) {
        if (!first) out.push_back(',');
        first = false;
        append_json(e, out);
      }
      out.push_back(']');
      break;
    }
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [k, e] : v.get_ref<const Json::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        append_json_string(k, out);
        out.push_back(':');
        append_json(e, out);
      }
      out.push_back('}');
      break;
    }
    case Json::value_t::binary: {
      out.push_back('[');
      bool first = true;
      for (auto byte : v.get_binary()) {
        if (!first) out.push_back(',');
        first = false;
        out += std::to_string(byte);
      }
      out.push_back(']');
      break;
    }
  }
}

std::string write_json(const Json& value) {
  std::string out;
  append_json(value, out);
  return out;
}

}  // namespace orvel
