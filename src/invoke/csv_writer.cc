#include "invoke/csv_writer.h"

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

}  // namespace orvel
