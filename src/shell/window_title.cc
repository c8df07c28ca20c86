#include "shell/window_title.h"

#include "base/utf8_text.h"

namespace orvel {

std::string window_title(std::string_view title) {
  std::string out;
  std::size_t i = 0;
  for (std::size_t chars = 0; i < title.size() && chars < kMaxWindowTitleChars; ++chars) {
    const int n = utf8_sequence_at(title, i);
    if (n > 0) {
      out.append(title.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      out += "\xEF\xBF\xBD";
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

}  // namespace orvel
