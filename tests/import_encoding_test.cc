// The encoding test of an import: where its sample begins and ends, how a tie between Shift_JIS
// and EUC-JP is settled, and legacy exports that read back as the cells they were written from.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "invoke/encoding.h"
#include "invoke/import_encoding.h"
#include "test_support.h"

namespace orvel {
namespace {

using testing::Core;
using testing::TempDir;
using Rows = std::vector<std::vector<std::string>>;

constexpr auto kSjis = TextEncoding::kShiftJis;
constexpr auto kEuc = TextEncoding::kEucJp;
constexpr auto kUtf8 = TextEncoding::kUtf8;

std::string in(std::string_view text, TextEncoding enc) {
  std::string out;
  encode_append(text, enc, out);
  return out;
}

std::string repeat(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

const char* name_of(TextEncoding enc) {
  return enc == kSjis ? "Shift_JIS" : enc == kEuc ? "EUC-JP" : "UTF-8";
}

TEST(ImportEncodingSample, BeginsAtTheFirstByteBeyondAscii) {
  const std::string ascii(2100, 'a');
  EXPECT_TRUE(encoding_sample(ascii).empty());
  const std::string line = ascii + "\x81" + std::string(3000, 'b');
  const std::string_view sample = encoding_sample(line);
  EXPECT_EQ(sample.size(), kEncodingSampleBytes);
  EXPECT_EQ(sample.front(), '\x81');

  // A long ASCII cell before the Japanese one: all three encodings are still told apart.
  struct Case {
    const char* what;
    std::string tail;
    TextEncoding want;
  };
  const Case cases[] = {
      {"Shift_JIS", "\x81\x66\x2c\x93\x8c\x8b\x9e", kSjis},  // ’,東京
      {"EUC-JP", in("’,東京", kEuc), kEuc},
      {"UTF-8", "’,東京", kUtf8},
  };
  for (const Case& c : cases) EXPECT_EQ(encoding_from_sample(ascii + c.tail), c.want) << c.what;
}

TEST(ImportEncodingSample, CharacterCutByTheEndCountsAgainstNoEncoding) {
  // A quoted field of 1,100 あ in EUC-JP: the sample ends on a lone lead byte.
  EXPECT_EQ(encoding_from_sample("\"" + repeat("\xA4\xA2", 1100) + "\""), kEuc);

  // Kana text of any length in each encoding, the sample cut at every byte of a character: the
  // ASCII bytes after the first character move the cut.
  const char* const texts[] = {"あ", "ア", "ー", "かな", "テスト、", "ひらがな・カタカナ"};
  const std::size_t lengths[] = {1, 2, 3, 511, 1023, 1024, 1025, 1100, 2000};
  for (TextEncoding enc : {kEuc, kSjis, kUtf8}) {
    for (const char* text : texts) {
      for (std::size_t n : lengths) {
        for (const char* shift : {"", "x", "xx"}) {
          const std::string line = in("「", enc) + shift + in(repeat(text, n), enc);
          EXPECT_EQ(encoding_from_sample(line), enc)
              << name_of(enc) << ": " << n << " x " << text << " after 「" << shift;
        }
      }
    }
  }

  // JIS X 0212 kanji, three bytes each in EUC-JP (丂 8F B0 A1): the cut falls on each byte.
  for (const char* shift : {"", "x", "xx"}) {
    const std::string line = in("「", kEuc) + shift + repeat("\x8F\xB0\xA1", 700);
    EXPECT_EQ(encoding_from_sample(line), kEuc) << "JIS X 0212 after 「" << shift;
  }

  // A malformed sequence inside the sample still counts, and so does a lead byte that ends a
  // line short enough to be read whole.
  const struct {
    const char* what;
    std::string line;
    TextEncoding want;
  } cases[] = {
      // EUC-JP reads ｱ, as one error, then けけけ…; without that error, its kana would win.
      {"error inside a cut sample", in("ｱ," + repeat("､ｱ", 1100), kSjis), kSjis},
      {"lead byte at the end of a whole line", in("ああ", kEuc) + "\xA4", kSjis},
  };
  for (const auto& c : cases) EXPECT_EQ(encoding_from_sample(c.line), c.want) << c.what;
}

TEST(ImportEncodingSample, DecodingACutSampleLeavesTheCutCharacterOut) {
  const struct {
    const char* bytes;
    TextEncoding enc;
    const char* text;
    std::size_t left_out;
  } cases[] = {
      {"a\x82\xA0", kSjis, "aあ", 0},
      {"a\x82", kSjis, "a", 1},
      {"\x82\x20\x82", kSjis, "\xEF\xBF\xBD ", 1},  // the first lead is malformed: U+FFFD
      {"\xA4\xA2\xA4", kEuc, "あ", 1},
      {"\x8E", kEuc, "", 1},
      {"\x8F", kEuc, "", 1},
      {"\x8F\xB0", kEuc, "", 2},
      {"\x8F\xB0\xA1", kEuc, "丂", 0},
      {"\xA4\x20\xA4", kEuc, "\xEF\xBF\xBD ", 1},
      {"\xE6\x9D", kUtf8, "\xEF\xBF\xBD", 0},  // UTF-8 decodes as decode_append does
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(decode_append_cut(c.bytes, c.enc, out), c.left_out) << c.bytes;
    EXPECT_EQ(out, c.text) << c.bytes;
  }
}

// Lines on which both decoders give as many U+FFFD (none, mostly), and which way each goes.
TEST(ImportEncodingTie, ReadingThatLooksLikeJapaneseWins) {
  struct Case {
    const char* what;
    std::string line;
    TextEncoding want;
  };
  const Case cases[] = {
      // Legacy Shift_JIS: half-width katakana, with ､ and ･ leading some of EUC-JP's pairs.
      {"katakana, comma", in("ｶﾀｶﾅ,ﾃｽﾄ", kSjis), kSjis},
      {"middle dot first", "\xA5\xB1\xB2\xB3\x2C\xC3\xBD", kSjis},  // ･ｱｲｳ,ﾃｽ, or ケ桶,箪
      {"comma inside", in("ﾃｽﾄ､ｱｲｳ", kSjis), kSjis},
      {"middle dot inside", in("ｿﾌﾄ･ｳｪｱ", kSjis), kSjis},
      {"voiced marks", in("ｺｰﾄﾞ,ﾒｲ", kSjis), kSjis},
      {"company", in("1,ｶﾌﾞｼｷｶﾞｲｼｬ､ﾃｽﾄ", kSjis), kSjis},
      {"bank style", in("ｶ)ﾔﾏﾀﾞｼｮｳｼﾞ,ﾌﾂｳ", kSjis), kSjis},
      {"name with a space", in("ﾔﾏﾀﾞ ﾀﾛｳ", kSjis), kSjis},
      {"name and address", in("ｽｽﾞｷ ﾊﾅｺ,ﾄｳｷｮｳﾄ ﾁﾖﾀﾞｸ", kSjis), kSjis},
      {"kana and kanji", in("ひらがなとカタカナ、漢字", kSjis), kSjis},
      {"kanji", in("東京都千代田区", kSjis), kSjis},
      // The survey's hardest Shift_JIS cells.
      {"survey: comma, voiced marks", in("ﾋｴｻﾞｷ､ﾕｳｹﾞﾝｶﾞｲ", kSjis), kSjis},
      {"survey: comma, short words", in("ｼﾗﾎ､ﾀﾀ", kSjis), kSjis},
      {"survey: small kana", in("ﾘｮｳｾﾝﾕ", kSjis), kSjis},
      {"survey: kanji EUC-JP reads as a small kana", in("鹿", kSjis), kSjis},
      {"survey: kanji EUC-JP reads as half-width katakana", in("実質", kSjis), kSjis},

      // EUC-JP text, whose Shift_JIS reading comes apart.
      {"kanji, private use in Shift_JIS", "\xC3\xE6\xB9\xF1\xBF\xCD", kEuc},  // 中国人
      {"address", in("東京都千代田区", kEuc), kEuc},
      {"kanji and kana", in("東京都千代田区丸の内", kEuc), kEuc},
      {"hiragana", in("あいうえお", kEuc), kEuc},
      {"full-width space in a name", in("山田　花子", kEuc), kEuc},
      // The survey's hardest EUC-JP cells.
      {"survey: private use", in("状勢", kEuc), kEuc},
      {"survey: private use, kana", in("野趣に", kEuc), kEuc},
      {"survey: katakana leaving ･ before a small kana", in("カケイ", kEuc), kEuc},
      {"survey: verb ending", in("従う", kEuc), kEuc},
      {"survey: kana, half the reading", in("遅らせ", kEuc), kEuc},
      {"survey: katakana", in("シゲ", kEuc), kEuc},
      {"survey: half-width katakana", in("ﾀﾏｲ", kEuc), kEuc},
      {"survey: half-width katakana, voiced", in("ﾄﾞｱ", kEuc), kEuc},
      {"survey: kanji cut apart", in("千葉", kEuc), kEuc},
      {"survey: kanji cut apart, three", in("大山開", kEuc), kEuc},

      // Nothing in the bytes tells: Shift_JIS.
      {"one kanji", "\xB0\xA1", kSjis},                        // 亜, or ｰ｡
      {"short name", "\xC5\xCF\xCA\xD5", kSjis},               // 渡辺, or ﾅﾏﾊﾕ
      {"survey: short name", in("池畑", kEuc), kSjis},          // or ﾃﾓﾈｪ
      {"half-width katakana, two", in("ｻｲ", kEuc), kSjis},      // or 悉軸
  };
  for (const Case& c : cases) EXPECT_EQ(encoding_from_sample(c.line), c.want) << c.what;
}

// Errors decide before any tie rule: C6 FC leaves Shift_JIS an error; B0 A1 leaves none.
TEST(ImportEncodingTie, ErrorsStillDecideFirst) {
  EXPECT_EQ(encoding_from_sample("\xC6\xFC"), kEuc);
  EXPECT_EQ(encoding_from_sample("\xB0\xA1"), kSjis);
  EXPECT_EQ(encoding_from_sample("\xFF\xFF"), kSjis);
}

// --- Round trips through the commands --------------------------------------------------------

std::string import_file(Core& core, const std::string& path) {
  Json answer = core.ok("invoke_open", Json{{"file", path}}.dump());
  testing::wait_for_workers();
  return answer.get<std::string>();
}

Rows read_cells(Core& core, const std::string& table, const std::vector<std::string>& columns) {
  const Json page = core.ok("invoke_select", Json{{"table", table},
                                                  {"columns", columns},
                                                  {"offset", 0},
                                                  {"limit", 0},
                                                  {"order", Json::object()},
                                                  {"filters", Json::array()}}
                                                 .dump());
  Rows rows;
  for (const Json& row : page["data"]) rows.push_back(row.get<std::vector<std::string>>());
  return rows;
}

TEST(ImportEncodingRoundTrip, LegacyExportsReadBackAsWritten) {
  const std::string long_ascii(2100, 'a');
  // Byte 2,048 of the sample falls on either byte of a character: the sample begins at 「, and
  // the x moves everything after it by one.
  auto long_kana = [](const char* shift, const char* text, std::size_t n) {
    return "「" + std::string(shift) + repeat(text, n);
  };
  const struct {
    const char* what;
    Rows cells;
  } sheets[] = {
      {"half-width legacy rows",
       {{"ﾔﾏﾀﾞ ﾀﾛｳ", "ﾄｳｷｮｳﾄ ﾁﾖﾀﾞｸ"}, {"･ｱｲｳ", "ﾃｽ"}, {"ｶ)ﾃｽﾄ", "ｿﾌﾄ･ｳｪｱ"}}},
      {"kanji names and addresses",
       {{"中国人", "渡辺 太郎"}, {"東京都千代田区丸の内1-2-3", "山田　花子"}}},
      {"verbs with kana endings", {{"引き込ま", "遅らせ"}, {"従う", "申し立て"}}},
      {"the survey's hard cells", {{"カケイ", "千葉"}, {"大山開", "状勢"}, {"ﾀﾏｲ", "ﾄﾞｱ"}}},
      {"a long ASCII cell before Japanese", {{long_ascii, "東京都千代田区"}, {"b", "ｶﾀｶﾅ"}}},
      {"long kana, cut between characters", {{long_kana("", "あ", 1100), "x"}}},
      {"long kana, cut inside a character", {{long_kana("x", "あ", 1100), "x"}}},
      {"long katakana and kanji, cut between",
       {{long_kana("", "カタカナ漢字", 200), "y"}, {"z", "ｱｲｳ"}}},
      {"long katakana and kanji, cut inside", {{long_kana("x", "カタカナ漢字", 200), "y"}}},
      {"long half-width reading, cut inside", {{long_kana("x", "ﾄｳｷｮｳﾄ ", 300), "y"}}},
  };
  const std::vector<std::string> columns = {"col_1", "col_2"};
  for (const char* encoding : {"Shift-JIS", "EUC-JP"}) {
    for (const auto& sheet : sheets) {
      const std::string what = std::string(sheet.what) + " in " + encoding;
      Core core;
      TempDir dir;
      // A header line of ASCII first: the encoding is decided on the first line beyond it.
      Rows written = {{"id", "name"}};
      written.insert(written.end(), sheet.cells.begin(), sheet.cells.end());
      std::string csv;
      for (const auto& row : written) csv += row[0] + "," + row[1] + "\n";
      std::ofstream(dir.file("in.csv"), std::ios::binary) << csv;
      const std::string original = import_file(core, dir.file("in.csv"));
      ASSERT_EQ(read_cells(core, original, columns), written) << what;

      core.ok("invoke_export", Json{{"table", original},
                                    {"columns", columns},
                                    {"filename", dir.file("out.csv")},
                                    {"encoding", encoding},
                                    {"limit", 0},
                                    {"offset", 0}}
                                   .dump());
      testing::wait_for_workers();
      const std::string back = import_file(core, dir.file("out.csv"));
      EXPECT_EQ(read_cells(core, back, columns), written) << what;
    }
  }
}

}  // namespace
}  // namespace orvel
