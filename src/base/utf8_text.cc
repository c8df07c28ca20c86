/*
 * Decodes UTF-8 one sequence at a time. utf8_sequence_at measures the character or ill-formed run
 * at an index, and append_lossy_utf8 walks the text by those lengths, copying each valid sequence
 * and writing one replacement per run.
 */
#include "base/utf8_text.h"

namespace orvel {

int utf8_sequence_at(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  int len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    // Narrowing the second byte's range for these lead bytes rejects overlong forms, surrogates
    // and values above U+10FFFF at the first continuation byte.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (int k = 1; k < len; ++k) {
    if (i + k >= s.size()) return -k;
    unsigned char t = b(i + k);
    if (k == 1 ? (t < lo || t > hi) : (t & 0xC0) != 0x80) return -k;
  }
  return len;
}

// is_valid_utf8 is defined once, with the encodings (the same contract, declared there too).

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_lossy_utf8(text, out);
  return out;
}

void append_lossy_utf8(std::string_view text, std::string& out, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t chars = 0; i < text.size() && chars < max_chars; ++chars) {
    const int n = utf8_sequence_at(text, i);
    if (n > 0) {
      out.append(text.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      out += "\xEF\xBF\xBD";
      i += static_cast<std::size_t>(-n);
    }
  }
}

}  // namespace orvel
