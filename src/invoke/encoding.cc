/*
 * Converts between UTF-8 and the file encodings: the decoders turn UTF-8, UTF-16, Shift_JIS or
 * EUC-JP bytes into UTF-8, and the encoder turns UTF-8 into Shift_JIS or EUC-JP. ascii_run copies
 * or skips plain ASCII quickly, and append_utf8 writes each decoded code point. The UTF-8 decoder,
 * the validity check and the encoder all read input through utf8_step, so they agree on what
 * counts as one error. The public functions only pick a decoder or encoder; nothing keeps state
 * between calls, and the tables are read-only.
 */
#include "invoke/encoding.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "invoke/encoding_tables.h"

namespace orvel {
namespace {

namespace tables = encoding_tables;

// The UTF-8 bytes of U+FFFD, appended once for each malformed sequence.
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Writes one to four bytes, chosen by the code point's range; for example U+00E9 becomes C3 A9
// (0xC0 | 3, then 0x80 | 0x29).
void append_utf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    const char b[2] = {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 2);
  } else if (cp < 0x10000) {
    const char b[3] = {static_cast<char>(0xE0 | (cp >> 12)),
                       static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                       static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 3);
  } else {
    const char b[4] = {
        static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
        static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 4);
  }
}

// Length of the run of ASCII bytes at `p`. CSV text is mostly ASCII, so whole words are tested
// first.
std::size_t ascii_run(const unsigned char* p, const unsigned char* end) {
  const unsigned char* q = p;
  // A word with any high bit set holds a non-ASCII byte; the byte loop below then finds where the
  // run stops. memcpy reads the eight bytes without needing aligned access.
  while (end - q >= 8) {
    std::uint64_t word;
    std::memcpy(&word, q, 8);
    if (word & 0x8080808080808080ULL) break;
    q += 8;
  }
  while (q < end && *q < 0x80) ++q;
  return static_cast<std::size_t>(q - p);
}

struct Utf8Step {
  std::size_t length;  // bytes taken: the sequence, or those that make up one error
  bool valid;
};

// One step of the standard's UTF-8 decoder from the byte at `p`. On an error, `length` stops
// before the byte that broke the sequence, so that byte is read again as a new lead; at the end
// of the input the unfinished sequence is one error.
Utf8Step utf8_step(const unsigned char* p, const unsigned char* end, char32_t& cp) {
  const unsigned lead = p[0];
  if (lead < 0x80) {
    cp = lead;
    return {1, true};
  }
  std::size_t needed;
  // The bounds for the first continuation byte. E0 needs at least A0 and F0 at least 90, which
  // rules out overlong forms. ED allows at most 9F, which rules out surrogates, and F4 allows at
  // most 8F, which keeps code points at or below U+10FFFF.
  unsigned lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
    needed = 2;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
    needed = 3;
    cp = lead & 0x07;
  } else {
    // C0, C1, F5 to FF and a continuation byte with no lead are each a one-byte error.
    return {1, false};
  }
  for (std::size_t i = 1; i <= needed; ++i) {
    if (p + i == end) return {i, false};
    const unsigned b = p[i];
    // For example E0 80: 80 is below A0, so the result is {1, false} and 80 is then read as a
    // lead, which gives a second U+FFFD.
    if (b < lower || b > upper) return {i, false};
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return {needed + 1, true};
}

void decode_utf8(const unsigned char* p, const unsigned char* end, std::string& out) {
  // Valid stretches are copied whole: the output of valid UTF-8 is the input.
  const unsigned char* span = p;
  while (p < end) {
    p += ascii_run(p, end);
    if (p == end) break;
    char32_t cp;
    const Utf8Step step = utf8_step(p, end, cp);
    if (!step.valid) {
      // span marks the first byte not yet copied. On an error, the valid bytes before it are
      // flushed, then U+FFFD, and span moves past the error's bytes.
      out.append(reinterpret_cast<const char*>(span), static_cast<std::size_t>(p - span));
      out.append(kReplacementUtf8);
      span = p + step.length;
    }
    p += step.length;
  }
  out.append(reinterpret_cast<const char*>(span), static_cast<std::size_t>(end - span));
}

void decode_utf16(const unsigned char* p, const unsigned char* end, bool big_endian,
                  std::string& out) {
  auto unit_at = [big_endian](const unsigned char* q) -> char32_t {
    // Joins two bytes into one 16-bit unit in the requested byte order.
    return big_endian ? (char32_t{q[0]} << 8) | q[1] : (char32_t{q[1]} << 8) | q[0];
  };
  while (end - p >= 2) {
    const char32_t unit = unit_at(p);
    if (unit < 0xD800 || unit > 0xDFFF) {
      append_utf8(unit, out);
      p += 2;
    } else if (unit >= 0xDC00) {
      out.append(kReplacementUtf8);
      p += 2;
    } else if (end - p >= 4) {
      const char32_t next = unit_at(p + 2);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // For example D83D DE00 gives (0x3D << 10) + 0x200 + 0x10000 = U+1F600.
        append_utf8(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), out);
        p += 4;
      } else {
        // The unit after a lone lead surrogate is read again on its own.
        out.append(kReplacementUtf8);
        p += 2;
      }
    } else {
      // A lead surrogate at the end, with or without a dangling byte after it, is one error.
      out.append(kReplacementUtf8);
      p = end;
    }
  }
  // With an odd number of bytes, the last single byte is one error.
  if (p < end) out.append(kReplacementUtf8);
}

// With `unfinished`, a character that the input ends inside of is left out and its bytes
// counted there, instead of being read as U+FFFD.
void decode_shift_jis(const unsigned char* p, const unsigned char* end, std::string& out,
                      std::size_t* unfinished) {
  while (p < end) {
    const std::size_t run = ascii_run(p, end);
    if (run) {
      out.append(reinterpret_cast<const char*>(p), run);
      p += run;
      continue;
    }
    const unsigned b = *p;
    if (b == 0x80) {
      append_utf8(0x80, out);
      ++p;
    } else if (b >= 0xA1 && b <= 0xDF) {
      // Single-byte half-width katakana: A1 becomes U+FF61 and DF becomes U+FF9F.
      append_utf8(0xFF61 - 0xA1 + b, out);
      ++p;
    } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
      if (p + 1 == end) {
        if (unfinished) {
          *unfinished = 1;
          return;
        }
        out.append(kReplacementUtf8);
        ++p;
        continue;
      }
      const unsigned t = p[1];
      if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) {
        // Each lead covers 188 trail values, and the trail offset skips 7F. For example 88 9F
        // gives 7 * 188 + (0x9F - 0x41) = 1410.
        const unsigned pointer =
            (b - (b < 0xA0 ? 0x81 : 0xC1)) * 188 + t - (t < 0x7F ? 0x40 : 0x41);
        // Pointers 8836 to 10715 map straight to private use; for example F0 40 gives pointer
        // 8836, which is U+E000.
        if (pointer >= 8836 && pointer <= 10715) {
          append_utf8(0xE000 - 8836 + pointer, out);
          p += 2;
          continue;
        }
        // The largest pointer, from FC FC, is 11279, so the bound check never rejects; a table
        // entry of 0 falls through to the error.
        const char32_t cp = pointer < tables::kJis0208Size ? tables::kJis0208[pointer] : 0;
        if (cp) {
          append_utf8(cp, out);
          p += 2;
          continue;
        }
      }
      // An ASCII trail byte is read again; any other one belongs to the error.
      out.append(kReplacementUtf8);
      // A trail byte is only read here when p + 1 < end, so t is always set.
      p += t < 0x80 ? 1 : 2;
    } else {
      out.append(kReplacementUtf8);
      ++p;
    }
  }
}

void decode_euc_jp(const unsigned char* p, const unsigned char* end, std::string& out,
                   std::size_t* unfinished) {
  auto in_a1_fe = [](unsigned b) { return b >= 0xA1 && b <= 0xFE; };
  while (p < end) {
    const std::size_t run = ascii_run(p, end);
    if (run) {
      out.append(reinterpret_cast<const char*>(p), run);
      p += run;
      continue;
    }
    const unsigned b = *p;
    // A valid lead is 8E (half-width katakana), 8F (three-byte JIS X 0212) or A1 to FE (two-byte
    // JIS X 0208).
    if (b != 0x8E && b != 0x8F && !in_a1_fe(b)) {
      out.append(kReplacementUtf8);
      ++p;
      continue;
    }
    if (p + 1 == end) {
      if (unfinished) {
        *unfinished = 1;
        return;
      }
      out.append(kReplacementUtf8);
      ++p;
      continue;
    }
    const unsigned t = p[1];
    if (b == 0x8E && t >= 0xA1 && t <= 0xDF) {
      append_utf8(0xFF61 - 0xA1 + t, out);
      p += 2;
      continue;
    }
    if (b == 0x8F && in_a1_fe(t)) {
      // JIS X 0212: the second byte becomes the lead of a three-byte sequence.
      if (p + 2 == end) {
        if (unfinished) {
          *unfinished = 2;
          return;
        }
        out.append(kReplacementUtf8);
        p = end;
        continue;
      }
      const unsigned u = p[2];
      if (in_a1_fe(u)) {
        // The index is at most 93 * 94 + 93 = 8835, which is inside kJis0212Size.
        const char32_t cp = tables::kJis0212[(t - 0xA1) * 94 + (u - 0xA1)];
        if (cp) {
          append_utf8(cp, out);
          p += 3;
          continue;
        }
      }
      out.append(kReplacementUtf8);
      // If the third byte is ASCII, only 8F and the second byte make up the error, and the third
      // byte is read again.
      p += u < 0x80 ? 2 : 3;
      continue;
    }
    if (in_a1_fe(b) && in_a1_fe(t)) {
      const char32_t cp = tables::kJis0208[(b - 0xA1) * 94 + (t - 0xA1)];
      if (cp) {
        append_utf8(cp, out);
        p += 2;
        continue;
      }
    }
    out.append(kReplacementUtf8);
    p += t < 0x80 ? 1 : 2;
  }
}

void append_character_reference(char32_t cp, std::string& out) {
  // Ten digits hold any 32-bit value. The digits are gathered least significant first and written
  // in reverse, so 65533 gives "&#65533;".
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + cp % 10);
    cp /= 10;
  } while (cp);
  out.append("&#");
  while (n) out.push_back(digits[--n]);
  out.push_back(';');
}

void encode_japanese(std::string_view text, bool shift_jis, std::string& out) {
  // Both tables are indexed by BMP code point; a zero entry means the character has no bytes in
  // that encoding.
  const std::uint16_t* table = shift_jis ? tables::kShiftJisBytes : tables::kEucJpBytes;
  auto p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  out.reserve(out.size() + text.size());
  while (p < end) {
    const std::size_t run = ascii_run(p, end);
    if (run) {
      out.append(reinterpret_cast<const char*>(p), run);
      p += run;
      if (p == end) break;
    }
    char32_t cp;
    const Utf8Step step = utf8_step(p, end, cp);
    // Text that is not valid UTF-8 is read as the UTF-8 decoder reads it.
    if (!step.valid) cp = 0xFFFD;
    p += step.length;

    // Mirrors the Shift_JIS decoder, which reads the single byte 80 as U+0080; EUC-JP looks this
    // code point up in its table instead.
    if (cp == 0x80 && shift_jis) {
      out.push_back('\x80');
      continue;
    }
    // U+00A5 and U+203E are written as the ASCII bytes 5C and 7E. The decoders read those bytes
    // back as ASCII, so they come back as different characters.
    if (cp == 0xA5) {
      out.push_back('\x5C');
      continue;
    }
    if (cp == 0x203E) {
      out.push_back('\x7E');
      continue;
    }
    if (cp >= 0xFF61 && cp <= 0xFF9F) {
      if (!shift_jis) out.push_back('\x8E');
      // Shift_JIS writes the single byte and EUC-JP puts 8E before it; for example U+FF76 becomes
      // B6, or 8E B6.
      out.push_back(static_cast<char>(cp - 0xFF61 + 0xA1));
      continue;
    }
    // U+2212 is written with the bytes of U+FF0D.
    if (cp == 0x2212) cp = 0xFF0D;
    // Code points above the BMP have no table entry, so they always become character references.
    const std::uint16_t bytes = cp < 0x10000 ? table[cp] : 0;
    if (bytes) {
      const char pair[2] = {static_cast<char>(bytes >> 8), static_cast<char>(bytes & 0xFF)};
      out.append(pair, 2);
    } else {
      append_character_reference(cp, out);
    }
  }
}

}  // namespace

void decode_append(std::string_view bytes, TextEncoding enc, std::string& out) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = p + bytes.size();
  out.reserve(out.size() + bytes.size());
  // Each value of the enum has its own case.
  switch (enc) {
    case TextEncoding::kUtf8:
      decode_utf8(p, end, out);
      return;
    case TextEncoding::kUtf16Le:
      decode_utf16(p, end, false, out);
      return;
    case TextEncoding::kUtf16Be:
      decode_utf16(p, end, true, out);
      return;
    case TextEncoding::kShiftJis:
      decode_shift_jis(p, end, out, nullptr);
      return;
    case TextEncoding::kEucJp:
      decode_euc_jp(p, end, out, nullptr);
      return;
  }
}

std::size_t decode_append_cut(std::string_view bytes, TextEncoding enc, std::string& out) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = p + bytes.size();
  // Stays 0 unless a legacy decoder stopped in front of a character that the input ends inside of.
  std::size_t unfinished = 0;
  if (enc == TextEncoding::kShiftJis) {
    decode_shift_jis(p, end, out, &unfinished);
  } else if (enc == TextEncoding::kEucJp) {
    decode_euc_jp(p, end, out, &unfinished);
  } else {
    decode_append(bytes, enc, out);
  }
  return unfinished;
}

void decode_sniffing_bom(std::string_view bytes, TextEncoding fallback, std::string& out) {
  // The three marks cannot overlap, so the order of the checks does not change the result.
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    decode_append(bytes.substr(3), TextEncoding::kUtf8, out);
  } else if (bytes.starts_with("\xFE\xFF")) {
    decode_append(bytes.substr(2), TextEncoding::kUtf16Be, out);
  } else if (bytes.starts_with("\xFF\xFE")) {
    decode_append(bytes.substr(2), TextEncoding::kUtf16Le, out);
  } else {
    decode_append(bytes, fallback, out);
  }
}

bool is_valid_utf8(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = p + bytes.size();
  while (p < end) {
    p += ascii_run(p, end);
    if (p == end) break;
    char32_t cp;
    // Uses the same step as decode_utf8, so the answer is true exactly when that decoder would
    // append no U+FFFD.
    const Utf8Step step = utf8_step(p, end, cp);
    if (!step.valid) return false;
    p += step.length;
  }
  return true;
}

void encode_append(std::string_view text, TextEncoding enc, std::string& out) {
  switch (enc) {
    case TextEncoding::kShiftJis:
      encode_japanese(text, true, out);
      return;
    case TextEncoding::kEucJp:
      encode_japanese(text, false, out);
      return;
    // UTF-8 and both UTF-16 values append `text` unchanged.
    default:
      out.append(text);
      return;
  }
}

}  // namespace orvel
