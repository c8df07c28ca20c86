#include "invoke/import_encoding.h"

#include <string>

namespace orvel {
namespace {

std::size_t count_replacements(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = text.find("\xEF\xBF\xBD"); pos != std::string_view::npos;
       pos = text.find("\xEF\xBF\xBD", pos + 3))
    ++count;
  return count;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes, bool cut_end) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the first continuation byte
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= n) return cut_end;
      const unsigned char t = static_cast<unsigned char>(bytes[i + k]);
      if (k == 1 ? (t < lo || t > hi) : (t & 0xC0) != 0x80) return false;
    }
    i += static_cast<std::size_t>(extra) + 1;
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
  if (is_valid_utf8(sample, line.size() > sample.size())) return TextEncoding::kUtf8;
  std::string euc, sjis;
  decode_append(sample, TextEncoding::kEucJp, euc);
  decode_append(sample, TextEncoding::kShiftJis, sjis);
  return count_replacements(euc) < count_replacements(sjis) ? TextEncoding::kEucJp
                                                            : TextEncoding::kShiftJis;
}

}  // namespace orvel
