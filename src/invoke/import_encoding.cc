#include "invoke/import_encoding.h"

#include <string>

#include "base/utf8_text.h"

namespace orvel {
namespace {

std::size_t count_replacements(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = text.find("\xEF\xBF\xBD"); pos != std::string_view::npos;
       pos = text.find("\xEF\xBF\xBD", pos + 3))
    ++count;
  return count;
}

// Hiragana and katakana, U+3041 to U+30FF: E3 81 81 to E3 83 BF in the decoders' UTF-8.
bool has_kana(std::string_view text) {
  for (std::size_t pos = text.find('\xE3'); pos != std::string_view::npos && pos + 2 < text.size();
       pos = text.find('\xE3', pos + 1)) {
    const auto second = static_cast<unsigned char>(text[pos + 1]);
    const auto third = static_cast<unsigned char>(text[pos + 2]);
    if (second == 0x82 || second == 0x83 || (second == 0x81 && third >= 0x81)) return true;
  }
  return false;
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

TextEncoding encoding_from_sample(std::string_view line) {
  const std::string_view sample = line.substr(0, kEncodingSampleBytes);
  if (is_utf8_sample(sample, line.size() > sample.size())) return TextEncoding::kUtf8;
  std::string euc, sjis;
  decode_append(sample, TextEncoding::kEucJp, euc);
  decode_append(sample, TextEncoding::kShiftJis, sjis);
  const std::size_t euc_errors = count_replacements(euc);
  const std::size_t sjis_errors = count_replacements(sjis);
  if (euc_errors < sjis_errors) return TextEncoding::kEucJp;
  // EUC-JP's bytes read in Shift_JIS as half-width katakana or kanji, never as full-width kana,
  // while Shift_JIS text holding kana is not valid EUC-JP. So kana on the EUC-JP side alone make
  // an error-free tie EUC-JP text: a kana-only line otherwise reads as half-width garbage.
  if (euc_errors == sjis_errors && has_kana(euc) && !has_kana(sjis)) return TextEncoding::kEucJp;
  return TextEncoding::kShiftJis;
}

}  // namespace orvel
