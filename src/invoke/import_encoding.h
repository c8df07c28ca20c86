// Deciding the text encoding of an imported CSV file from its bytes. Pure functions; thread-safe.
#ifndef ORVEL_INVOKE_IMPORT_ENCODING_H_
#define ORVEL_INVOKE_IMPORT_ENCODING_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "invoke/encoding.h"

namespace orvel {

// Bytes the encoding test looks at, at most.
inline constexpr std::size_t kEncodingSampleBytes = 2048;

// Whether the sample `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points
// past U+10FFFF). With `cut_end`, a sequence that is well-formed so far but cut short by the end
// counts as well-formed.
bool is_utf8_sample(std::string_view bytes, bool cut_end = false);

// The byte-order mark at the start of the file's first line: the encoding it names and its
// length, or nothing.
struct ByteOrderMark {
  TextEncoding encoding;
  std::size_t length;
};
std::optional<ByteOrderMark> leading_bom(std::string_view line);

// The encoding of a line without a byte-order mark, from its first 2,048 bytes: UTF-8 when they
// are valid UTF-8 (a character cut by the sample's end doesn't count against it); otherwise
// EUC-JP when its decoder yields strictly fewer U+FFFD than Shift_JIS's, or as many while its
// reading holds hiragana or katakana (U+3041 to U+30FF) and Shift_JIS's holds none; else
// Shift_JIS.
TextEncoding encoding_from_sample(std::string_view line);

}  // namespace orvel

#endif  // ORVEL_INVOKE_IMPORT_ENCODING_H_
