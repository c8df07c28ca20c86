#include "invoke/import_encoding.h"

#include <string>

#include "base/utf8_text.h"

namespace orvel {
namespace {

// What the tie rule looks at in one reading of the sample.
struct Reading {
  std::size_t replacements = 0;  // U+FFFD
  std::size_t letters = 0;       // characters beyond ASCII, U+FFFD aside
  std::size_t kana = 0;          // hiragana and katakana, U+3041 to U+30FF
  std::size_t half_width = 0;    // half-width katakana and punctuation, U+FF61 to U+FF9F
  std::size_t private_use = 0;   // U+E000 to U+F8FF
  std::size_t breaks = 0;        // half-width katakana as no Japanese text writes them
};

constexpr bool is_half_width(char32_t c) { return c >= 0xFF61 && c <= 0xFF9F; }
// ｦ to ﾟ: the letters, the small ones, ｰ and the two marks.
constexpr bool is_half_width_kana(char32_t c) { return c >= 0xFF66 && c <= 0xFF9F; }

// Whether `c` may follow `previous` in written half-width katakana. Only what no text holds
// counts against a reading: a voiced mark ﾞ after a kana that has no voiced form (ｳ, ｶ to ﾄ and
// ﾊ to ﾎ have one; ｦ and ﾜ are voiced in some files), a semi-voiced mark ﾟ after anything but ﾊ
// to ﾎ, a small kana ｧ to ｯ after anything but a kana, and two of the comma ､, the full stop ｡
// and the middle dot ･ in a row (but ･･, an ellipsis).
bool breaks_katakana(char32_t previous, char32_t c) {
  switch (c) {
    case 0xFF9E:  // ﾞ
      return !(previous == 0xFF73 || (previous >= 0xFF76 && previous <= 0xFF84) ||
               (previous >= 0xFF8A && previous <= 0xFF8E) || previous == 0xFF66 ||
               previous == 0xFF9C);
    case 0xFF9F:  // ﾟ
      return !(previous >= 0xFF8A && previous <= 0xFF8E);
    case 0xFF61:  // ｡
    case 0xFF64:  // ､
    case 0xFF65:  // ･
      return (previous == 0xFF61 || previous == 0xFF64 || previous == 0xFF65) &&
             !(previous == 0xFF65 && c == 0xFF65);
    default:
      return c >= 0xFF67 && c <= 0xFF6F && !is_half_width_kana(previous);
  }
}

// `text` is a decoder's output, well-formed UTF-8.
Reading read_profile(std::string_view text) {
  Reading r;
  char32_t previous = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += n;
    if (c == 0xFFFD) {
      ++r.replacements;
    } else if (c >= 0x80) {
      ++r.letters;
      r.kana += c >= 0x3041 && c <= 0x30FF;
      r.half_width += is_half_width(c);
      r.private_use += c >= 0xE000 && c <= 0xF8FF;
    }
    r.breaks += breaks_katakana(previous, c);
    previous = c;
  }
  return r;
}

// The two-byte characters that the Shift_JIS decoder reads in `bytes`: a lead byte and a byte
// that may follow it, whether or not the pair is mapped.
struct SjisPairs {
  std::size_t all = 0;
  std::size_t lead_8e = 0;
};

SjisPairs shift_jis_pairs(std::string_view bytes) {
  SjisPairs pairs;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const auto next = static_cast<unsigned char>(bytes[i + 1]);
    if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC))) continue;
    if (!((next >= 0x40 && next <= 0x7E) || (next >= 0x80 && next <= 0xFC))) continue;
    ++pairs.all;
    pairs.lead_8e += lead == 0x8E;
    ++i;
  }
  return pairs;
}

// Both readings hold as many U+FFFD. Genuine Shift_JIS text that EUC-JP reads as cleanly is
// nearly always half-width katakana (legacy bank, payroll and postal data), whose bytes EUC-JP
// pairs into kanji, with kana where a ､ or ･ happens to lead a pair; its few two-byte characters
// can only be kanji of rare rows. EUC-JP text read as Shift_JIS comes apart instead: each
// character's first byte becomes a half-width katakana, and a second byte of E0 or more joins
// the next character's first into a kanji, or into a private-use character for F0 to F9; its
// half-width katakana (8E and a byte) read as kanji of one row. So, in this order:
//  1. a reading holding private-use characters where the other holds none loses: no EUC-JP
//     byte pair decodes to one, while cut-apart EUC-JP text often holds some;
//  2. the reading whose half-width katakana break the way katakana are written more often
//     loses (breaks_katakana), as the ､/･/｡ that EUC-JP's kana and punctuation leave in
//     front of their second byte do;
//  3. EUC-JP wins when kana make up at least half of its reading and the Shift_JIS reading
//     holds none: text written in kana, which half-width data paired at random rarely gives;
//  4. EUC-JP wins when its reading mixes half-width katakana with other characters and every
//     two-byte character of the Shift_JIS reading has the lead byte 8E: EUC-JP writes half-width
//     katakana as 8E and a byte, which Shift_JIS reads as kanji of that one lead byte (ﾔﾏﾀﾞ as
//     車煮), while genuine Shift_JIS kanji beside its half-width katakana have all kinds of
//     leads. Bytes that are nothing but such pairs (8E C0 8E BF: ﾀｿ, or 実質) tell nothing,
//     and are left to the rules below. EUC-JP wins, too, when its reading holds three half-width
//     katakana or more, and more than the Shift_JIS reading;
//  5. EUC-JP wins when the Shift_JIS reading mixes half-width katakana with other characters
//     and the EUC-JP reading holds no half-width katakana: cut-apart kanji;
//  6. otherwise Shift_JIS. Short kanji text that reads as plain half-width katakana (渡辺, ﾅﾏﾊﾕ)
//     stays Shift_JIS: nothing in its bytes tells, and legacy files hold far more half-width
//     katakana than short EUC-JP kanji lines.
bool tie_goes_to_euc(const Reading& euc, const Reading& sjis, const SjisPairs& pairs) {
  if ((euc.private_use == 0) != (sjis.private_use == 0)) return euc.private_use == 0;
  if (euc.breaks != sjis.breaks) return euc.breaks < sjis.breaks;
  if (euc.kana > 0 && euc.kana * 2 >= euc.letters && sjis.kana == 0) return true;
  if (euc.half_width > 0 && euc.half_width < euc.letters && pairs.lead_8e > 0 &&
      pairs.all == pairs.lead_8e)
    return true;
  if (euc.half_width >= 3 && euc.half_width > sjis.half_width) return true;
  return sjis.half_width > 0 && sjis.half_width < sjis.letters && euc.half_width == 0;
}

}  // namespace

bool is_utf8_sample(std::string_view bytes, bool cut_end) {
  for (std::size_t i = 0; i < bytes.size();) {
    const int n = utf8_sequence_at(bytes, i);
    if (n > 0) {
      i += static_cast<std::size_t>(n);
      continue;
    }
    // A lead byte whose sequence runs into the end of the sample was cut there, not broken.
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    return cut_end && lead >= 0xC2 && lead <= 0xF4 && i + static_cast<std::size_t>(-n) == bytes.size();
  }
  return true;
}

std::optional<ByteOrderMark> leading_bom(std::string_view line) {
  if (line.starts_with("\xFE\xFF")) return ByteOrderMark{TextEncoding::kUtf16Be, 2};
  if (line.starts_with("\xFF\xFE")) return ByteOrderMark{TextEncoding::kUtf16Le, 2};
  if (line.starts_with("\xEF\xBB\xBF")) return ByteOrderMark{TextEncoding::kUtf8, 3};
  return std::nullopt;
}

std::string_view encoding_sample(std::string_view input) {
  std::size_t first = 0;
  while (first < input.size() && static_cast<unsigned char>(input[first]) < 0x80) ++first;
  return input.substr(first, kEncodingSampleBytes);
}

TextEncoding encoding_from_sample(std::string_view input, bool input_ends) {
  const std::string_view sample = encoding_sample(input);
  const std::string_view after = input.substr(sample.data() - input.data() + sample.size());
  const bool cut = after.empty() ? !input_ends : after[0] != '\r' && after[0] != '\n';
  if (is_utf8_sample(sample, cut)) return TextEncoding::kUtf8;
  std::string euc, sjis;
  if (cut) {
    decode_append_cut(sample, TextEncoding::kEucJp, euc);
    decode_append_cut(sample, TextEncoding::kShiftJis, sjis);
  } else {
    decode_append(sample, TextEncoding::kEucJp, euc);
    decode_append(sample, TextEncoding::kShiftJis, sjis);
  }
  const Reading e = read_profile(euc);
  const Reading s = read_profile(sjis);
  if (e.replacements != s.replacements)
    return e.replacements < s.replacements ? TextEncoding::kEucJp : TextEncoding::kShiftJis;
  return tie_goes_to_euc(e, s, shift_jis_pairs(sample)) ? TextEncoding::kEucJp
                                                         : TextEncoding::kShiftJis;
}

}  // namespace orvel
