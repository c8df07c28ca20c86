// Writing CSV records for an export: the option rules and the bytes of one field.
//
// Pure functions; thread-safe. Text comes in as UTF-8 and goes out in the export's encoding;
// the comma and the line end are single ASCII bytes in every encoding.
#ifndef ORVEL_INVOKE_CSV_WRITER_H_
#define ORVEL_INVOKE_CSV_WRITER_H_

#include <optional>
#include <string>
#include <string_view>

#include "invoke/encoding.h"

namespace orvel {

inline constexpr const char kUtf8Bom[] = "\xEF\xBB\xBF";

// How one export writes its fields and records, with the defaults already in place.
struct CsvFormat {
  TextEncoding encoding = TextEncoding::kUtf8;
  std::string_view line_end = "\r\n";
  bool quote_all = true;
  // Every CR LF, CR or LF inside a field is written as backslash + "n".
  bool escape_newline = false;
};

// Whether the file begins with EF BB BF: `bom` (absent: true) and `encoding` (absent: "UTF-8")
// upper-cased equal to "UTF-8".
bool wants_byte_order_mark(const std::optional<std::string>& encoding, std::optional<bool> bom);

// "Shift-JIS" and "EUC-JP", exactly as written, select the legacy encoders; every other text,
// and none, writes UTF-8.
TextEncoding export_encoding(const std::optional<std::string>& encoding);

// The two characters backslash + "n" give LF, backslash + "r" give CR; anything else, and
// none, gives CR LF.
std::string_view export_line_end(const std::optional<std::string>& line_ending);

// Appends the field for `text` to `out`. With `quote_all` every field is quoted; without, only
// one that holds a comma, a double quote, a CR or an LF. A quote inside a quoted field is
// doubled, so every RFC 4180 reader splits the record back into its fields. `scratch` is the
// caller's reusable buffer.
void append_field(std::string_view text, const CsvFormat& format, std::string& out,
                  std::string& scratch);

}  // namespace orvel

#endif  // ORVEL_INVOKE_CSV_WRITER_H_
