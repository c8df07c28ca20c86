// UTF-8 checks for texts that may not be UTF-8: read back from the database (which SQLite hands
// over as stored, valid or not), given on the command line, or percent-decoded from a URL.
// Pure functions; thread-safe.
#ifndef ORVEL_BASE_UTF8_TEXT_H_
#define ORVEL_BASE_UTF8_TEXT_H_

#include <string>
#include <string_view>

namespace orvel {

// Whether `text` is well-formed UTF-8 (no surrogates, no overlong forms, at most U+10FFFF).
bool is_valid_utf8(std::string_view text);

// How many bytes at text[i] (i < text.size()) form a well-formed character (> 0), or, as a
// negative number, how many bytes the maximal ill-formed subpart there covers.
int utf8_sequence_at(std::string_view text, std::size_t i);

// `text` with every ill-formed sequence replaced by U+FFFD, one per maximal subpart of a
// sequence (the Unicode standard's recommended practice), so a cut-off character gives one
// replacement and a lone stray byte gives one.
std::string lossy_utf8(std::string_view text);

// Appends lossy_utf8(text) to `out`, or only its first `max_chars` characters (a replacement
// character counts as one), never cutting a character apart.
void append_lossy_utf8(std::string_view text, std::string& out,
                       std::size_t max_chars = std::string_view::npos);

}  // namespace orvel

#endif  // ORVEL_BASE_UTF8_TEXT_H_
