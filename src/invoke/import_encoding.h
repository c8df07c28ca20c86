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

// The bytes of `input` that the encoding test reads: from its first byte of 0x80 or more (the
// bytes before it are ASCII, which every candidate reads alike, so that byte starts a character
// in each), at most kEncodingSampleBytes, over line ends. Empty for ASCII input.
std::string_view encoding_sample(std::string_view input);

// The encoding of input without a byte-order mark, from its sample (encoding_sample): UTF-8
// when the sample is valid UTF-8; otherwise whichever of EUC-JP and Shift_JIS decodes it with
// fewer U+FFFD, and on a tie the one whose reading looks like Japanese text (the rule is told
// in import_encoding.cc), Shift_JIS where nothing tells them apart.
//
// `input` is what has been read of the input, from its start or from any ASCII byte before its
// first byte beyond ASCII; `input_ends` tells that nothing follows it. A character that the
// sample's end cuts counts against no encoding, unless the sample ends where the input ends or
// right before a CR or LF, which no character continues over; a malformed one inside counts.
TextEncoding encoding_from_sample(std::string_view input, bool input_ends = true);

}  // namespace orvel

#endif  // ORVEL_INVOKE_IMPORT_ENCODING_H_
