// Window titles as the shell hands them to the window system.
//
// A title travels to the X server as one window property in one request; one of many megabytes
// exceeds the server's request size and the error ends the program. Titles from the page are
// therefore cut to a length no title bar can show anyway.
//
// Thread-safety: pure functions.
#ifndef ORVEL_SHELL_WINDOW_TITLE_H_
#define ORVEL_SHELL_WINDOW_TITLE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace orvel {

// The most characters (code points) of a window title that the shell keeps.
inline constexpr std::size_t kMaxWindowTitleChars = 4096;

// The first kMaxWindowTitleChars characters of `title`, never cutting a character apart; a
// shorter title comes back whole. Each ill-formed byte sequence counts as one character and is
// replaced by U+FFFD, so the result is always well-formed UTF-8 and never longer than
// 4 × kMaxWindowTitleChars bytes.
std::string window_title(std::string_view title);

}  // namespace orvel

#endif  // ORVEL_SHELL_WINDOW_TITLE_H_
