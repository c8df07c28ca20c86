// The encodings as the import and the export use them. The decoders and encoders are checked
// input for input against the reference implementation in encoding_reference_check.cc; these
// cases pin the rules that the import and the export name.
#include <gtest/gtest.h>

#include <string>

#include "invoke/encoding.h"

namespace {

using orvel::TextEncoding;
using namespace std::string_literals;

std::string decoded_sniffing(std::string_view bytes, TextEncoding fallback) {
  std::string out;
  orvel::decode_sniffing_bom(bytes, fallback, out);
  return out;
}

std::string encoded(std::string_view text, TextEncoding enc) {
  std::string out;
  orvel::encode_append(text, enc, out);
  return out;
}

TEST(DecodeSniffingBom, MarkChoosesEncodingAndIsRemoved) {
  struct Case {
    std::string bytes;
    TextEncoding fallback;
    std::string want;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF"
       "a",
       TextEncoding::kShiftJis, "a"},
      {"\xFF\xFE"
       "A\0,\0B\0"s,
       TextEncoding::kShiftJis, "A,B"},
      {"\xFE\xFF\0A"s, TextEncoding::kEucJp, "A"},
      {"\xFF\xFE", TextEncoding::kShiftJis, ""},
      // A dangling byte after the mark is the decoder's error, not the mark's.
      {"\xFE\xFF\0"s, TextEncoding::kShiftJis, "\xEF\xBF\xBD"},
      // Only the first mark goes; a second one is U+FEFF.
      {"\xEF\xBB\xBF\xEF\xBB\xBF", TextEncoding::kShiftJis, "\xEF\xBB\xBF"},
      // No mark: the fallback decodes. C6 FC is one kanji in EUC-JP, 82 A0 a kana in Shift_JIS.
      {"\xC6\xFC", TextEncoding::kEucJp, "\xE6\x97\xA5"},
      {"\x82\xA0", TextEncoding::kShiftJis, "\xE3\x81\x82"},
      // Half a mark is no mark: EF BB as one UTF-16LE unit.
      {"\xEF\xBB", TextEncoding::kUtf16Le, "\xEB\xAF\xAF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decoded_sniffing(c.bytes, c.fallback), c.want) << testing::PrintToString(c.bytes);
  }
}

TEST(DecodeAppend, KeepsMarkAndAppends) {
  std::string out = "x";
  orvel::decode_append(
      "\xEF\xBB\xBF"
      "a",
      TextEncoding::kUtf8, out);
  EXPECT_EQ(out,
            "x\xEF\xBB\xBF"
            "a");
  orvel::decode_append("\xFF\xFE", TextEncoding::kUtf16Le, out);
  EXPECT_EQ(out,
            "x\xEF\xBB\xBF"
            "a\xEF\xBB\xBF");
}

TEST(EncodeAppend, LegacyEncodingRules) {
  struct Case {
    std::string text;
    std::string shift_jis;
    std::string euc_jp;
  };
  const Case cases[] = {
      {"\xF0\x9F\x98\x80", "&#128512;", "&#128512;"},    // U+1F600
      {"\xC2\xA5\xE2\x80\xBE", "\x5C\x7E", "\x5C\x7E"},  // U+00A5, U+203E
      {"\xE2\x88\x92", "\x81\x7C", "\xA1\xDD"},          // U+2212 as U+FF0D
      {"\xEF\xBD\xB1", "\xB1", "\x8E\xB1"},              // half-width katakana
      {"\xE2\x85\xB0", "\xFA\x40", "\xFC\xF1"},          // U+2170: 8272-8835 skipped
      {"\xC2\x80", "\x80", "&#128;"},                    // U+0080
      {"a\xFF"
       "b",
       "a&#65533;b", "a&#65533;b"},  // not UTF-8
      {"\"a,b\"\r\n", "\"a,b\"\r\n", "\"a,b\"\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encoded(c.text, TextEncoding::kShiftJis), c.shift_jis) << c.text;
    EXPECT_EQ(encoded(c.text, TextEncoding::kEucJp), c.euc_jp) << c.text;
  }
  EXPECT_EQ(encoded("a\xFF\xF0\x9F\x98\x80", TextEncoding::kUtf8), "a\xFF\xF0\x9F\x98\x80");
}

// Long ASCII runs around multi-byte text take the fast paths of both directions.
TEST(EncodeAppend, LongMixedTextRoundTrips) {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += std::string(i % 19, 'a' + i % 26);
    text += i % 3 ? "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" : "\xEF\xBD\xB1,";  // 日本語 / ｱ
  }
  for (TextEncoding enc : {TextEncoding::kShiftJis, TextEncoding::kEucJp}) {
    std::string back;
    orvel::decode_append(encoded(text, enc), enc, back);
    EXPECT_EQ(back, text);
  }
}

TEST(IsValidUtf8, StandardRules) {
  EXPECT_TRUE(orvel::is_valid_utf8(""));
  EXPECT_TRUE(orvel::is_valid_utf8("abc\xE6\x97\xA5\xF0\x9F\x98\x80"));
  EXPECT_FALSE(orvel::is_valid_utf8("abc\xE6\x97"));   // cut at the end
  EXPECT_FALSE(orvel::is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(orvel::is_valid_utf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(orvel::is_valid_utf8("\xC6\xFC"));      // EUC-JP
}

}  // namespace
