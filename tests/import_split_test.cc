// Fields, typed values and the encoding choice of imported lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "invoke/import_encoding.h"
#include "invoke/import_split.h"
#include "invoke/import_values.h"

namespace orvel {
namespace {

using Fields = std::vector<std::string>;

// Empty text still gives one empty field. A quote counts as quoting only when it opens the field:
// a field with text before its first quote, or with text after its closing quote, keeps every byte
// as written. CR and LF are plain bytes here, not record ends.
TEST(ImportSplit, Fields) {
  struct Case {
    std::string text;
    Fields fields;
  };
  const Case cases[] = {
      {"", {""}},
      {"a,b,", {"a", "b", ""}},
      {",", {"", ""}},
      {"\"x,y\",z", {"x,y", "z"}},
      {"\"\"", {""}},
      {"\"abc\"def,g", {"\"abc\"def", "g"}},
      {"ab\"c,d\"e,f", {"ab\"c,d\"e", "f"}},
      {" \"a\" ", {" \"a\" "}},
      {"\"a\"\"b\",c", {"a\"b", "c"}},
      {"\"\"\"\"", {"\""}},
      {"\"a\"\",b\"", {"a\",b"}},
      {"\"", {"\""}},  // a lone quote is too short to be a quoted field
      {"a\rb,c\nd", {"a\rb", "c\nd"}},
      {"\"line\r\nnext\",2", {"line\r\nnext", "2"}},
      {"東京,\"大,阪\"", {"東京", "大,阪"}},
  };
  // Streaming the input into the failure message names the failing row.
  for (const auto& c : cases) EXPECT_EQ(split_record(c.text), c.fields) << c.text;
}

// scan_record returns false while a quoted field is still open. The same SplitState is passed
// again after more text is appended, so the scan continues from where it stopped instead of
// starting over.
TEST(ImportSplit, OpenQuotesResumeWhereTheScanStopped) {
  SplitState state;
  std::string text = "a,\"one";
  EXPECT_FALSE(scan_record(text, state));
  text += "\n";
  text += "two\"\"";  // a doubled quote at the end stays inside
  EXPECT_FALSE(scan_record(text, state));
  text += "\r\nthree\",b";
  // The closing quote comes after the appended CR LF, so the line breaks from each read become
  // part of the field's value.
  EXPECT_TRUE(scan_record(text, state));
  ASSERT_EQ(state.fields.size(), 2u);
  // The fields list holds only the two finished fields, "a" and the quoted one. The trailing b is
  // still open, and its start offset is one byte before the end of the text.
  EXPECT_EQ(state.field_start, text.size() - 1);
  std::string second;
  // Each finished field is a half-open pair of offsets into the text. append_field_text turns that
  // span into the field's value, collapsing the doubled quote into one.
  append_field_text(std::string_view(text).substr(state.fields[1].first,
                                                  state.fields[1].second - state.fields[1].first),
                    second);
  EXPECT_EQ(second, "one\ntwo\"\r\nthree");
}

// Only an optional minus, ASCII digits, and a point that has digits on both sides are accepted.
// Text that is too large becomes infinity, and text that is too small becomes zero, rather than
// being rejected.
TEST(ImportValues, Numbers) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string text;
    std::optional<double> number;
  };
  const Case cases[] = {
      {"12", 12},
      {"-3.50", -3.5},
      {"007", 7},
      {"0.1", 0.1},
      {"-0", -0.0},
      {"+1", std::nullopt},
      {"1.", std::nullopt},
      {".5", std::nullopt},
      {"1e3", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1,000", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"１２", std::nullopt},  // full-width digits
      {"٣", std::nullopt},     // Arabic-Indic digit
      {std::string(400, '9'), inf},
      {"-" + std::string(400, '9'), -inf},
      {"0." + std::string(400, '0') + "1", 0.0},
  };
  for (const auto& c : cases) {
    auto got = number_shadow(c.text);
    // The assert stops this case before c.number is dereferenced when only one side has a value.
    ASSERT_EQ(got.has_value(), c.number.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(*got, *c.number) << c.text;
      // Since -0.0 == 0.0 is true, only the sign bit shows that "-0" kept its minus.
      EXPECT_EQ(std::signbit(*got), std::signbit(*c.number)) << c.text;
    }
  }
}

// Results are seconds from 1970-01-01 00:00:00 with no zone offset. For example, 03:04:05 adds
// 3*3600 + 4*60 + 5 = 11045 to 1704153600. Surrounding ASCII and wide spaces are trimmed, and
// single-digit months and days are allowed.
TEST(ImportValues, Dates) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> seconds;
  };
  const Case cases[] = {
      {"2024-01-02", 1704153600},
      {"2024-01-02 03:04:05", 1704164645},
      {"  2024-01-02 03:04:05\t", 1704164645},
      {"\xE3\x80\x80"
       "2024-01-02\xC2\xA0",
       1704153600},  // U+3000 and U+00A0 trimmed
      {"1969-12-31 23:59:59", -1},
      {"1970-01-01", 0},
      {"1900-03-01", -2203891200},
      {"2024-02-29", 1709164800},
      {"1900-02-29", std::nullopt},  // no leap day in a century year not divisible by 400
      {"2000-02-29", 951782400},
      {"2024-01-02\xE3\x80\x80", 1704153600},  // a trailing U+3000 trimmed
      {"2024-1-2", 1704153600},
      {"2024-02-30", std::nullopt},
      {"2023-02-29", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-01-02 24:00:00", std::nullopt},
      {"2024-01-02 23:60:00", std::nullopt},
      {"2024/01/02", std::nullopt},
      {"2024-01-02 10:00", std::nullopt},
      {"2024-01-02T03:04:05", std::nullopt},
      {"2024-01-02x", std::nullopt},
      {"24-01-02", std::nullopt},
      {"2024-001-02", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  // date_shadow returns an optional, so nullopt and a value compare directly.
  for (const auto& c : cases) EXPECT_EQ(date_shadow(c.text), c.seconds) << c.text;
}

TEST(ImportEncoding, Utf8Validity) {
  EXPECT_TRUE(is_utf8_sample(""));
  EXPECT_TRUE(is_utf8_sample("abc \xE6\x9D\xB1\xF0\x9F\x98\x80"));
  // The rejected samples include a lone continuation byte, overlong forms, encoded surrogates,
  // values past the Unicode range, a truncated sequence, and a sequence broken by an ASCII byte.
  for (const char* bad : {"\x80", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                          "\xF5\x80\x80\x80", "\xE6\x9D", "\xE6\x41\xB1"}) {
    EXPECT_FALSE(is_utf8_sample(bad)) << bad;
  }
  // With cut_end set, an unfinished sequence at the very end is accepted, because a sample can
  // stop partway through a character.
  EXPECT_TRUE(is_utf8_sample("a\xE6\x9D", /*cut_end=*/true));
  EXPECT_TRUE(is_utf8_sample("a\xF0\x9F\x98", /*cut_end=*/true));
  // Broken, not cut: a bad byte before the end, or a byte that begins no sequence.
  for (const char* bad : {"a\xE6\x41", "a\xE0\x80", "a\xFF", "a\xC1"}) {
    EXPECT_FALSE(is_utf8_sample(bad, /*cut_end=*/true)) << bad;
  }
}

// The mark must sit at the start of the line and be complete. Its length tells the caller how many
// bytes to skip.
TEST(ImportEncoding, ByteOrderMarks) {
  struct Case {
    std::string line;
    std::optional<TextEncoding> encoding;
    std::size_t length;
  };
  const Case cases[] = {
      {"\xFE\xFF\x00"
       "A",
       TextEncoding::kUtf16Be, 2},
      {"\xFF\xFE"
       "A\x00",
       TextEncoding::kUtf16Le, 2},
      {"\xEF\xBB\xBF"
       "a",
       TextEncoding::kUtf8, 3},
      {"\xEF\xBB", std::nullopt, 0},
      {"\xFE", std::nullopt, 0},
      {"a\xFF\xFE", std::nullopt, 0},
  };
  // The assert on presence keeps bom from being dereferenced when no mark was found.
  for (const auto& c : cases) {
    auto bom = leading_bom(c.line);
    ASSERT_EQ(bom.has_value(), c.encoding.has_value());
    if (bom) {
      EXPECT_EQ(bom->encoding, *c.encoding);
      EXPECT_EQ(bom->length, c.length);
    }
  }
}

TEST(ImportEncoding, SampleCutInsideACharacterStillReadsAsUtf8) {
  // 2047 ASCII bytes place the three-byte character at offsets 2047 to 2049.
  std::string line(2047, 'a');
  line += "\xE6\x9D\xB1";
  EXPECT_EQ(encoding_from_sample(line), TextEncoding::kUtf8);
  // The sample starts at the first byte beyond ASCII, so only a long run of characters beyond
  // it is cut: 683 three-byte characters after any ASCII prefix end the sample inside the last.
  for (const std::size_t prefix : {0, 1, 2500}) {
    std::string kana(prefix, 'a');
    for (int i = 0; i < 683; ++i) kana += "\xE3\x81\x82";
    EXPECT_EQ(encoding_from_sample(kana), TextEncoding::kUtf8) << prefix;
  }
  EXPECT_EQ(encoding_from_sample("abc\xE6\x9D\xB1"), TextEncoding::kUtf8);
}

// encode_append writes the test's text into the given encoding, so cases don't need hand-written
// bytes.
std::string encoded(std::string_view text, TextEncoding enc) {
  std::string out;
  encode_append(text, enc, out);
  return out;
}

// These cases show that EUC-JP wins when its kana appear or when Shift_JIS decoding fails. Ties,
// and errors on both sides, fall back to Shift_JIS.
TEST(ImportEncoding, SampleChoosesBetweenShiftJisAndEucJp) {
  constexpr auto kEuc = TextEncoding::kEucJp;
  constexpr auto kSjis = TextEncoding::kShiftJis;
  struct Case {
    const char* what;
    std::string sample;
    TextEncoding want;
  };
  const Case cases[] = {
      // Kana in EUC-JP read without errors in Shift_JIS too, as half-width katakana: the kana
      // decide.
      {"euc-jp hiragana", encoded("あいう", kEuc), kEuc},
      {"euc-jp one hiragana, quoted", encoded("\"あ\"", kEuc), kEuc},
      {"euc-jp katakana", encoded("カタカナ", kEuc), kEuc},
      {"euc-jp long vowel mark", encoded("ー", kEuc), kEuc},
      {"euc-jp first kana", encoded("ぁ", kEuc), kEuc},
      {"euc-jp last kana, then the first", encoded("ヶぁ", kEuc), kEuc},
      {"euc-jp kana and kanji", encoded("イベントアラームが有効です。", kEuc), kEuc},
      {"euc-jp kana after ascii", encoded("id,メッセージ", kEuc), kEuc},
      {"euc-jp kanji, sjis errors", "\xC6\xFC", kEuc},  // 日
      {"euc-jp kanji pair", "\xC6\xFC\xCB\xDC", kEuc},  // 日本
      // An error-free tie without kana stays Shift_JIS.
      {"tie, one kanji", "\xB0\xA1", kSjis},  // 亜, or ｰ｡ in Shift_JIS
      {"tie, kanji only", encoded("亜唖娃阿", kEuc), kSjis},
      {"sjis half-width katakana, odd", encoded("ｱｲｳ", kSjis), kSjis},
      {"sjis half-width katakana, even", encoded("ｱｲｳｴ", kSjis), kSjis},
      {"sjis hiragana", encoded("あいう", kSjis), kSjis},
      {"sjis katakana and kanji", encoded("イベントアラームが有効です。", kSjis), kSjis},
      {"sjis kanji", "\x93\xFA\x96\x7B", kSjis},  // 日本
      {"tie, punctuation just below the kana", encoded("、。", kEuc), kSjis},
      {"errors on both sides", "\xFF\xFF", kSjis},
  };
  // The what label identifies the failing case.
  for (const Case& c : cases) EXPECT_EQ(encoding_from_sample(c.sample), c.want) << c.what;
}

}  // namespace
}  // namespace orvel
