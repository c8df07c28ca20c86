// Text encodings as the WHATWG Encoding Standard defines them: decoding on import, encoding on
// export. Pure functions over byte strings; thread-safe. Text inside the core is UTF-8.
#ifndef ORVEL_INVOKE_ENCODING_H_
#define ORVEL_INVOKE_ENCODING_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace orvel {

enum class TextEncoding { kUtf8, kUtf16Le, kUtf16Be, kShiftJis, kEucJp };

// The standard's decoder for `enc` over `bytes`, appended to `out` as UTF-8. Every malformed
// sequence becomes U+FFFD, as the standard's error mode "replacement" has it. No byte-order mark
// is looked at or removed.
void decode_append(std::string_view bytes, TextEncoding enc, std::string& out);

// As decode_append, for text cut from a longer one: a Shift_JIS or EUC-JP character that
// `bytes` end inside of (a lead byte alone, or EUC-JP's 8F and one byte) is left out instead of
// read as U+FFFD. Answers how many bytes were left out, 0 when `bytes` end between characters
// and for the other encodings, which decode as decode_append does.
std::size_t decode_append_cut(std::string_view bytes, TextEncoding enc, std::string& out);

// The standard's "decode" algorithm with `fallback`: a leading UTF-8, UTF-16LE or UTF-16BE
// byte-order mark selects its own encoding and is removed; otherwise `fallback` decodes.
void decode_sniffing_bom(std::string_view bytes, TextEncoding fallback, std::string& out);

// Whether `bytes` decode as UTF-8 without a single U+FFFD of the standard's decoder (the empty
// text does). A multi-byte character cut off at the end counts as invalid.
bool is_valid_utf8(std::string_view bytes);

// Encodes UTF-8 `text` in `enc` (kUtf8, kShiftJis or kEucJp), appended to `out`. UTF-8 is
// written as it is. A character the legacy encoding can't represent is written as "&#" + its
// decimal code point + ";". Bytes of `text` that are not valid UTF-8 are read as the UTF-8
// decoder reads them, as U+FFFD, which the legacy encodings write as "&#65533;". The UTF-16
// encodings are not written: they, too, leave `text` as it is.
void encode_append(std::string_view text, TextEncoding enc, std::string& out);

}  // namespace orvel

#endif  // ORVEL_INVOKE_ENCODING_H_
