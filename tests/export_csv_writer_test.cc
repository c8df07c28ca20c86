/*
 * Tests the CSV writer's export helpers: when a byte order mark is written, which encoding name
 * picks which encoding, which line end a request selects, and how fields are quoted and escaped.
 */
#include <gtest/gtest.h>

#include "invoke/csv_writer.h"

namespace orvel {
namespace {

using Opt = std::optional<std::string>;

// A mark is written only when the encoding is absent or "UTF-8" in any ASCII case, and bom is not
// false. Extra characters or spaces, "UTF8" and the empty name all get no mark.
TEST(ExportCsvWriter, ByteOrderMarkRule) {
  struct Case {
    Opt encoding;
    std::optional<bool> bom;
    bool mark;
  } cases[] = {
      {std::nullopt, std::nullopt, true},
      {std::nullopt, false, false},
      {"UTF-8", true, true},
      {"utf-8", true, true},
      {"uTf-8", std::nullopt, true},
      {"UTF-8", false, false},
      {"UTF8", true, false},
      {"", true, false},
      {"Shift-JIS", true, false},
      {"EUC-JP", true, false},
      {"UTF-8 ", true, false},
      {"\xC4\xB1UTF-8", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wants_byte_order_mark(c.encoding, c.bom), c.mark)
        << c.encoding.value_or("(absent)") << " bom " << c.bom.value_or(true);
  }
}

// Only the exact names "Shift-JIS" and "EUC-JP" select those encodings; any other name, or none,
// means UTF-8.
TEST(ExportCsvWriter, EncodingNameIsComparedExactly) {
  struct Case {
    Opt name;
    TextEncoding enc;
  } cases[] = {
      {"Shift-JIS", TextEncoding::kShiftJis}, {"EUC-JP", TextEncoding::kEucJp},
      {"shift-jis", TextEncoding::kUtf8},     {"Shift_JIS", TextEncoding::kUtf8},
      {"euc-jp", TextEncoding::kUtf8},        {"UTF-8", TextEncoding::kUtf8},
      {std::nullopt, TextEncoding::kUtf8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(export_encoding(c.name), c.enc) << c.name.value_or("(absent)");
  }
}

// The sent value is compared as literal text: a backslash followed by n gives LF, and a real CR LF
// gives CR LF. A real LF, "\\N", the empty string and no value all fall back to CR LF.
TEST(ExportCsvWriter, LineEnds) {
  struct Case {
    Opt sent;
    std::string_view written;
  } cases[] = {
      {"\\n", "\n"},  {"\\r", "\r"},   {"\\r\\n", "\r\n"}, {"\r\n", "\r\n"},
      {"\n", "\r\n"}, {"\\N", "\r\n"}, {"", "\r\n"},       {std::nullopt, "\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(export_line_end(c.sent), c.written) << c.sent.value_or("(absent)");
  }
}

// A field is quoted when quote_all is set or it holds a comma, quote, CR or LF, and inner quotes
// are doubled. A backslash alone needs no quotes.
TEST(ExportCsvWriter, FieldsQuoteWhatNeedsItAndDoubleInnerQuotes) {
  struct Case {
    std::string text;
    bool quote_all;
    bool escape_newline;
    std::string field;
  } cases[] = {
      {"abc", true, false, "\"abc\""},
      {"", true, false, "\"\""},
      {"a\"b", true, false, "\"a\"\"b\""},
      {"\"\"", true, false, "\"\"\"\"\"\""},
      {"abc", false, false, "abc"},
      {"", false, false, ""},
      {"a,b", false, false, "\"a,b\""},
      {"a\"b", false, false, "\"a\"\"b\""},
      {"a\rb", false, false, "\"a\rb\""},
      {"a\nb", false, false, "\"a\nb\""},
      {"a\\b", false, false, "a\\b"},
      {"日本語", false, false, "日本語"},
      // Each CR LF, CR or LF becomes one backslash-n; nothing is left to need quotes.
      {"a\r\nb\rc\nd\n\re", false, true, "a\\nb\\nc\\nd\\n\\ne"},
      {"a\r\nb", true, true, "\"a\\nb\""},
      {"x,\ny", false, true, "\"x,\\ny\""},
      {"abc", false, true, "abc"},
  };
  // One scratch buffer is reused across every call, so a case must not depend on what an earlier
  // case left there.
  std::string scratch;
  for (const auto& c : cases) {
    CsvFormat format;
    format.quote_all = c.quote_all;
    format.escape_newline = c.escape_newline;
    std::string out = "prefix|";
    append_field(c.text, format, out, scratch);
    EXPECT_EQ(out, "prefix|" + c.field) << c.text << " quoteAll " << c.quote_all;
  }
}

}  // namespace
}  // namespace orvel
