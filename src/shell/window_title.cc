/*
 * Cuts a page's title to kMaxWindowTitleChars characters of well-formed UTF-8.
 */
#include "shell/window_title.h"

#include "base/utf8_text.h"

namespace orvel {

std::string window_title(std::string_view title) {
  std::string out;
  append_lossy_utf8(title, out, kMaxWindowTitleChars);
  return out;
}

}  // namespace orvel
