// The typed shadow values of an imported field: its number and its date.
// Pure functions; thread-safe.
#ifndef ORVEL_INVOKE_IMPORT_VALUES_H_
#define ORVEL_INVOKE_IMPORT_VALUES_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvel {

// The field as a number when its whole, untrimmed text reads `^-?\d+(\.\d+)?$` and converts:
// the nearest double, or an infinity of the text's sign beyond the range of a double. Only the
// ASCII digits 0 to 9 convert, so other decimal digits (full-width ones, say) give nothing,
// just as the pattern's Unicode digit class would match them and the conversion refuse them.
std::optional<double> number_shadow(std::string_view text);

// The field as seconds from 1970-01-01 00:00:00, taken as UTC (negative before 1970), when its
// text, trimmed of Unicode White_Space at both ends, reads wholly as "%Y-%m-%d %H:%M:%S" or else
// as "%Y-%m-%d" (at midnight), and the date and time exist. %Y takes exactly 4 digits; %m, %d,
// %H, %M and %S take 1 or 2; the space stands for exactly one U+0020. %S runs to 59.
std::optional<std::int64_t> date_shadow(std::string_view text);

}  // namespace orvel

#endif  // ORVEL_INVOKE_IMPORT_VALUES_H_
