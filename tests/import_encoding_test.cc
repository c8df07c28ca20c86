// The encoding test of an import: where its sample begins and ends, how a tie between Shift_JIS
// and EUC-JP is settled, and legacy exports that read back as the cells they were written from.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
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
  EXPECT_EQ(encoding_sample(line).front(), '\x81');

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

// B0 A1 reads without an error in both (亜, or ｰ｡); C6 FC is 日 in EUC-JP and leaves Shift_JIS a
// lead byte without its second. So whether C6 FC is inside the sample, and whether its FC counts
// as cut, decides.
TEST(ImportEncodingSample, EndsAfterTwoThousandFortyEightBytesOverLineEnds) {
  const std::string inside = repeat("\xB0\xA1", 1023) + "\xC6\xFC";   // 2,048 bytes
  const std::string outside = repeat("\xB0\xA1", 1024) + "\xC6\xFC";  // 2,050 bytes
  const std::string lines = repeat("\xB0\xA1\n", 682) + "\xC6\xFC";   // 2,048 bytes
  const struct {
    const char* what;
    std::string input;
    bool input_ends;
    TextEncoding want;
  } cases[] = {
      {"inside, the input ends there", inside, true, kEuc},
      {"inside, a line end follows", inside + "\nx", false, kEuc},
      {"inside, CR LF follows", inside + "\r\n", true, kEuc},
      {"inside, after an ASCII line", "id,name\n" + inside, true, kEuc},
      {"inside, over line ends", lines, true, kEuc},
      {"inside, more may follow", inside, false, kSjis},
      {"inside, a possible second byte follows", inside + "\x40", true, kSjis},
      {"outside", outside, true, kSjis},
      {"outside, over line ends", "\xB0\xA1\n" + lines, true, kSjis},
  };
  for (const auto& c : cases)
    EXPECT_EQ(encoding_from_sample(c.input, c.input_ends), c.want) << c.what;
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
      {"voiced mark after ｳ", in("ｳﾞｨｰﾅｽ", kSjis), kSjis},
      {"ellipsis of middle dots", in("ﾃｽﾄ･･･", kSjis), kSjis},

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
      // Every two-byte character that Shift_JIS reads has the lead 8E: ｻｳﾅﾄ ﾏﾂｻﾒ (車煮実酌 …).
      {"kanji name with its half-width reading", in("山田 和子 (ﾔﾏﾀﾞ ｶｽﾞｺ)", kEuc), kEuc},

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

// --- Files through the commands --------------------------------------------------------------

// Short kanji cells, one to four characters, as lists of them are written: few of them, alone,
// tell EUC-JP from Shift_JIS, while a few lines of them do.
const std::vector<std::string> kPrefectures = {
    "北海道", "青森県", "岩手県", "宮城県", "秋田県", "山形県", "福島県", "茨城県", "栃木県",
    "群馬県", "埼玉県", "千葉県", "東京都", "神奈川県", "新潟県", "富山県", "石川県", "福井県",
    "山梨県", "長野県", "岐阜県", "静岡県", "愛知県", "三重県", "滋賀県", "京都府", "大阪府",
    "兵庫県", "奈良県", "和歌山県", "鳥取県", "島根県", "岡山県", "広島県", "山口県", "徳島県",
    "香川県", "愛媛県", "高知県", "福岡県", "佐賀県", "長崎県", "熊本県", "大分県", "宮崎県",
    "鹿児島県", "沖縄県"};
const std::vector<std::string> kSurnames = {"佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺",
                                            "山本", "中村", "小林", "加藤", "吉田", "山田"};

Rows numbered(const std::vector<std::string>& cells, std::size_t count) {
  Rows rows;
  for (std::size_t i = 0; i < count; ++i) rows.push_back({std::to_string(i + 1), cells[i]});
  return rows;
}

Rows with_header(Rows header, const Rows& rows) {
  header.insert(header.end(), rows.begin(), rows.end());
  return header;
}

const Rows kProducts = {{"製品", "原料1", "原料2"}, {"醤油", "大豆", "小麦"},
                        {"味噌", "大豆", "米"},     {"豆腐", "大豆", "にがり"},
                        {"日本酒", "米", "麹"},     {"納豆", "大豆", "納豆菌"}};
// Payroll rows, the half-width reading before the name and after it.
const Rows kPayrollReadingFirst = {{"0001", "ｻﾄｳ ｲﾁﾛｳ", "佐藤 一郎", "北海道"},
                                   {"0002", "ｽｽﾞｷ ﾊﾅｺ", "鈴木 花子", "東京都"},
                                   {"0003", "ﾀｶﾊｼ ｹﾝ", "高橋 健", "大阪府"},
                                   {"0004", "ﾅｶﾑﾗ ﾏｺﾄ", "中村 誠", "青森県"}};
Rows name_first(Rows rows) {
  for (auto& row : rows) std::swap(row[1], row[2]);
  return rows;
}

std::string csv_text(const Rows& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) text += (i ? "," : "") + row[i];
    text += "\n";
  }
  return text;
}

std::vector<std::string> column_list(const Rows& rows) {
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.size());
  std::vector<std::string> columns;
  for (std::size_t i = 1; i <= width; ++i) columns.push_back("col_" + std::to_string(i));
  return columns;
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
      {"prefectures", numbered(kPrefectures, 47)},
      {"surnames", numbered(kSurnames, 12)},
      {"products", kProducts},
      {"half-width reading, then the name",
       {{"ｻﾄｳ ｲﾁﾛｳ", "佐藤 一郎"}, {"ｽｽﾞｷ ﾊﾅｺ", "鈴木 花子"}, {"ﾅｶﾑﾗ ﾏｺﾄ", "中村 誠"}}},
      {"name, then the half-width reading",
       {{"佐藤 一郎", "ｻﾄｳ ｲﾁﾛｳ"}, {"鈴木 花子", "ｽｽﾞｷ ﾊﾅｺ"}, {"中村 誠", "ﾅｶﾑﾗ ﾏｺﾄ"}}},
  };
  for (const char* encoding : {"Shift-JIS", "EUC-JP"}) {
    for (const auto& sheet : sheets) {
      const std::string what = std::string(sheet.what) + " in " + encoding;
      Core core;
      TempDir dir;
      // A header line of ASCII first, as wide as the sheet.
      const std::vector<std::string> columns = column_list(sheet.cells);
      Rows written = {{"id", "name", "more"}};
      written[0].resize(columns.size());
      written.insert(written.end(), sheet.cells.begin(), sheet.cells.end());
      std::ofstream(dir.file("in.csv"), std::ios::binary) << csv_text(written);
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

// Files whose first line beyond ASCII leaves the choice open: the lines after it tell. The same
// rows in either encoding read back as written.
TEST(ImportEncodingFiles, TheLinesAfterAShortFirstLineTell) {
  const struct {
    const char* what;
    Rows rows;
  } sheets[] = {
      {"prefectures under an ASCII header",
       with_header({{"code", "name"}}, numbered(kPrefectures, 20))},
      {"five prefectures", with_header({{"code", "name"}}, numbered(kPrefectures, 5))},
      {"prefectures under a Japanese header",
       with_header({{"都道府県コード", "code", "value"}},
                   {{"北海道", "1", "10"}, {"青森県", "2", "20"}, {"岩手県", "3", "30"},
                    {"宮城県", "4", "40"}, {"秋田県", "5", "50"}})},
      {"surnames", with_header({{"id", "surname"}}, numbered(kSurnames, 12))},
      {"products", kProducts},
      {"payroll, reading first", kPayrollReadingFirst},
      {"payroll, name first", name_first(kPayrollReadingFirst)},
      {"bank rows", {{"ｶ)ﾔﾏﾀﾞｼｮｳｼﾞ", "ﾌﾂｳ", "1234567"}, {"ﾕ)ｽｽﾞｷｼｮｳﾃﾝ", "ﾄｳｻﾞ", "7654321"}}},
      {"a kanji name and its half-width reading", {{"山田 和子 (ﾔﾏﾀﾞ ｶｽﾞｺ)"}}},
  };
  for (TextEncoding enc : {kEuc, kSjis}) {
    for (const auto& sheet : sheets) {
      const std::string what = std::string(sheet.what) + " in " + name_of(enc);
      Core core;
      TempDir dir;
      std::ofstream(dir.file("in.csv"), std::ios::binary) << in(csv_text(sheet.rows), enc);
      const std::string table = import_file(core, dir.file("in.csv"));
      EXPECT_EQ(read_cells(core, table, column_list(sheet.rows)), sheet.rows) << what;
    }
  }

  // Files of one encoding only, as bytes: where the sample ends, and the Part of the tie rule
  // that the trace of written katakana allows.
  const struct {
    const char* what;
    std::string bytes;
    Rows rows;
  } files[] = {
      {"B0 A1", "\xB0\xA1", {{"ｰ｡"}}},
      {"C6 FC", "\xC6\xFC", {{"日"}}},
      {"C6 FC on the last of 2,048 bytes", repeat("\xB0\xA1", 1023) + "\xC6\xFC",
       {{repeat("亜", 1023) + "日"}}},
      {"C6 FC on the last of 2,048 bytes, a line after", repeat("\xB0\xA1", 1023) + "\xC6\xFC\nx",
       {{repeat("亜", 1023) + "日"}, {"x"}}},
      {"C6 FC after 2,048 bytes", repeat("\xB0\xA1", 1024) + "\xC6\xFC",
       {{repeat("ｰ｡", 1024) + "ﾆ\xEF\xBF\xBD"}}},
      {"ｳﾞｨｰﾅｽ", in("id\nｳﾞｨｰﾅｽ\n", kSjis), {{"id"}, {"ｳﾞｨｰﾅｽ"}}},
      {"ﾃｽﾄ･･･", in("id\nﾃｽﾄ･･･\n", kSjis), {{"id"}, {"ﾃｽﾄ･･･"}}},
  };
  for (const auto& f : files) {
    Core core;
    TempDir dir;
    std::ofstream(dir.file("in.csv"), std::ios::binary) << f.bytes;
    const std::string table = import_file(core, dir.file("in.csv"));
    EXPECT_EQ(read_cells(core, table, {"col_1"}), f.rows) << f.what;
  }
}

// A pipe whose first rows come one at a time: the choice waits for the lines after them, but
// for no more than its 2,048 bytes, so the first rows show before the writer is done.
TEST(ImportEncodingFiles, APipeWhoseLinesComeSlowly) {
  Core core;
  TempDir dir;
  const std::string fifo = dir.file("pipe.csv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Rows rows = with_header({{"code", "name"}}, numbered(kPrefectures, 47));
  for (int i = 0; i < 1200; ++i) rows.push_back({"48", "北海道"});
  bool first_rows_shown_while_open = false;
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::string rest;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::string line = in(csv_text({rows[i]}), kEuc);
      if (i > 5) {
        rest += line;
        continue;
      }
      (void)!::write(fd, line.data(), line.size());
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    (void)!::write(fd, rest.data(), rest.size());
    first_rows_shown_while_open = core.log.wait_for("emit-first", nullptr, std::chrono::seconds(30));
    ::close(fd);
  });
  const std::string table = import_file(core, fifo);
  writer.join();
  EXPECT_TRUE(first_rows_shown_while_open);
  EXPECT_EQ(read_cells(core, table, {"col_1", "col_2"}), rows);
}

}  // namespace
}  // namespace orvel
