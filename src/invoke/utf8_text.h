// UTF-8 checks for texts read back from the database, which SQLite hands over as stored, valid
// or not. Pure functions; thread-safe.
#ifndef ORVEL_INVOKE_UTF8_TEXT_H_
#define ORVEL_INVOKE_UTF8_TEXT_H_

#include <string>
#include <string_view>

namespace orvel {

// Whether `text` is well-formed UTF-8 (no surrogates, no overlong forms, at most U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD, one per maximal subpart of a
// sequence (the Unicode standard's recommended practice), so a cut-off character gives one
// replacement and a lone stray byte gives one.
std::string lossy_utf8(std::string_view text);

}  // namespace orvel

#endif  // ORVEL_INVOKE_UTF8_TEXT_H_
