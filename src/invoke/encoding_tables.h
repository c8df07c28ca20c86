// The Japanese index tables of the WHATWG Encoding Standard, generated at build time from the
// published index data (tools/gen_encoding_tables.js). Constant data; safe from any thread.
#ifndef ORVEL_INVOKE_ENCODING_TABLES_H_
#define ORVEL_INVOKE_ENCODING_TABLES_H_

#include <cstddef>
#include <cstdint>

namespace orvel::encoding_tables {

inline constexpr std::size_t kJis0208Size = 11280;
inline constexpr std::size_t kJis0212Size = 8836;

// Pointer to code point; 0 where the index has no code point for the pointer.
extern const std::uint16_t kJis0208[kJis0208Size];
extern const std::uint16_t kJis0212[kJis0212Size];

// BMP code point to its two bytes, lead << 8 | trail, from the first jis0208 pointer of the code
// point (for Shift_JIS, the first outside the pointers 8272 to 8835); 0 where there is none.
// The encoders' special code points (ASCII, U+00A5, U+203E, U+2212, half-width katakana) are
// handled before these tables are read.
extern const std::uint16_t kShiftJisBytes[0x10000];
extern const std::uint16_t kEucJpBytes[0x10000];

}  // namespace orvel::encoding_tables

#endif  // ORVEL_INVOKE_ENCODING_TABLES_H_
