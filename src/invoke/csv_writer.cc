#include "invoke/csv_writer.h"

#include <cstdint>
#include <cstring>

namespace orvel {
namespace {

void append_encoded(std::string_view text, TextEncoding enc, std::string& out) {
  if (enc == TextEncoding::kUtf8) {
    out.append(text);
  } else {
    encode_append(text, enc, out);
  }
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != s.npos; }

// Rewrites each CR LF, CR or LF of `text` as backslash + "n".
std::string_view escape_newlines(std::string_view text, std::string& scratch) {
  scratch.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      scratch += "\\n";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      scratch.push_back(c);
    }
  }
  return scratch;
}

}  // namespace

bool wants_byte_order_mark(const std::optional<std::string>& encoding, std::optional<bool> bom) {
  if (!bom.value_or(true)) return false;
  if (!encoding) return true;
  // Unicode upper-casing maps no character outside ASCII to U, T, F, "-" or "8" (the only
  // non-ASCII letters that upper-case into ASCII are dotless i and long s), so comparing with
  // ASCII case folding gives the same answer.
  const std::string& e = *encoding;
  static constexpr char kName[] = "UTF-8";
  if (e.size() != sizeof(kName) - 1) return false;
  for (std::size_t i = 0; i < e.size(); ++i) {
    char c = e[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kName[i]) return false;
  }
  return true;
}

TextEncoding export_encoding(const std::optional<std::string>& encoding) {
  if (encoding == "Shift-JIS") return TextEncoding::kShiftJis;
  if (encoding == "EUC-JP") return TextEncoding::kEucJp;
  return TextEncoding::kUtf8;
}

std::string_view export_line_end(const std::optional<std::string>& line_ending) {
  if (line_ending == "\\n") return "\n";
  if (line_ending == "\\r") return "\r";
  return "\r\n";
}

void append_field(std::string_view text, const CsvFormat& format, std::string& out,
                  std::string& scratch) {
  if (format.escape_newline && has_line_break(text)) text = escape_newlines(text, scratch);
  std::size_t special = text.find_first_of(",\"\r\n");
  if (!format.quote_all && special == text.npos) {
    append_encoded(text, format.encoding, out);
    return;
  }
  out.push_back('"');
  // The encoders are stateless, so the text can be encoded piece by piece between its quotes.
  std::size_t from = 0;
  for (std::size_t q = text.find('"'); q != text.npos; q = text.find('"', q + 1)) {
    append_encoded(text.substr(from, q + 1 - from), format.encoding, out);
    out.push_back('"');
    from = q + 1;
  }
  append_encoded(text.substr(from), format.encoding, out);
  out.push_back('"');
}

bool is_valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    // Eight ASCII bytes at a time: the common case of sheet cells.
    if (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if ((w & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n;
    std::uint32_t min;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      n = 1, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    if (end - p <= n) return false;
    for (int i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    p += n + 1;
  }
  return true;
}

}  // namespace orvel
