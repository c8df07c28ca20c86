/*
 * Computes a field's number and date shadows by scanning the text by hand. number_shadow checks
 * the digit pattern itself and only then converts with std::from_chars. date_shadow trims white
 * space with a small UTF-8 decoder, then reads the date and optional time with read_number and
 * expect. Both advance one shared position and fail on the first mismatch. The date becomes days
 * since 1970, scaled to seconds.
 */
#include "invoke/import_values.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace orvel {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Code point of the UTF-8 sequence at `s[i]`, with its length; malformed bytes read as one
// byte that is no white space.
char32_t code_point_at(std::string_view s, std::size_t i, std::size_t& len) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  len = 1;
  if (c < 0x80) return c;
  // A lead byte 110xxxxx takes one continuation byte, 1110xxxx two and 11110xxx three; any other
  // high byte gives U+FFFD with length 1, as does a sequence cut short by the end of s.
  const int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 0;
  if (extra == 0 || i + extra >= s.size()) return 0xFFFD;
  // 0x3F >> extra keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two-, three- or
  // four-byte sequences.
  char32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (t & 0x3F);
  }
  len = static_cast<std::size_t>(extra) + 1;
  return cp;
}

bool is_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000;
}

std::string_view trim_white_space(std::string_view s) {
  std::size_t len = 0;
  while (!s.empty() && is_white_space(code_point_at(s, 0, len))) s.remove_prefix(len);
  while (!s.empty()) {
    // The last character starts at most three bytes back, past continuation bytes; if decoding
    // from there doesn't end exactly at the end of s, the tail is malformed and trimming stops.
    // The bytes 61 C2 A0 back up to index 1 and lose U+00A0.
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    if (!is_white_space(code_point_at(s, start, len)) || start + len != s.size()) break;
    s.remove_suffix(len);
  }
  return s;
}

// Reads `min`..`max` ASCII digits at `s[pos]`.
bool read_number(std::string_view s, std::size_t& pos, int min, int max, int& value) {
  int count = 0;
  value = 0;
  while (pos < s.size() && count < max && is_ascii_digit(s[pos])) {
    value = value * 10 + (s[pos] - '0');
    ++pos;
    ++count;
  }
  return count >= min;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to the proleptic Gregorian date y-m-d.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  // Floor division: year 0000 in January or February becomes -1 above, and (-1 - 399) / 400 gives
  // era -1 where plain division would give 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Months count from March, so a leap day ends its year. For 1970-01-01: y 1969, era 4, yoe 369,
  // doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool read_date(std::string_view s, std::size_t& pos, std::int64_t& days) {
  int y, m, d;
  if (!read_number(s, pos, 4, 4, y) || !expect(s, pos, '-') || !read_number(s, pos, 1, 2, m) ||
      !expect(s, pos, '-') || !read_number(s, pos, 1, 2, d))
    return false;
  // 2000-02-29 passes and 1900-02-29 does not, by is_leap's century rule.
  if (m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return false;
  days = days_from_civil(y, m, d);
  return true;
}

}  // namespace

std::optional<double> number_shadow(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  const std::size_t int_start = i;
  while (i < text.size() && is_ascii_digit(text[i])) ++i;
  const std::size_t int_end = i;
  if (int_end == int_start) return std::nullopt;
  if (i < text.size() && text[i] == '.') {
    ++i;
    const std::size_t frac_start = i;
    while (i < text.size() && is_ascii_digit(text[i])) ++i;
    // A dot needs digits on both sides: "5." and "-.5" give nothing, as do "-" and an empty text.
    if (i == frac_start) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;

  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Overflow when any integer digit is non-zero; otherwise the value underflowed to zero.
    bool big = false;
    for (std::size_t k = int_start; k < int_end; ++k) big = big || text[k] != '0';
    const bool negative = text[0] == '-';
    value = big ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
  }
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> date_shadow(std::string_view text) {
  const std::string_view s = trim_white_space(text);
  if (s.empty()) return std::nullopt;
  std::size_t pos = 0;
  std::int64_t days = 0;
  if (!read_date(s, pos, days)) return std::nullopt;
  // A date alone means midnight: 1970-01-02 gives 86400.
  if (pos == s.size()) return days * 86400;
  int h, mi, sec;
  if (!expect(s, pos, ' ') || !read_number(s, pos, 1, 2, h) || !expect(s, pos, ':') ||
      !read_number(s, pos, 1, 2, mi) || !expect(s, pos, ':') || !read_number(s, pos, 1, 2, sec) ||
      pos != s.size())
    return std::nullopt;
  // Only digits were read, so no part is negative; a second of 60 is refused. 1970-01-01 01:02:03
  // gives 3723.
  if (h > 23 || mi > 59 || sec > 59) return std::nullopt;
  return days * 86400 + h * 3600 + mi * 60 + sec;
}

}  // namespace orvel
