/*
 * Clamps a page's requested window size and vets window labels and the open-window count before a
 * window is made.
 */
#include "shell/window_bounds.h"

#include <algorithm>
#include <string>

namespace orvel {

WindowSize bounded_window_size(WindowSize requested, std::optional<WindowSize> work_area,
                               WindowSize floor) {
  WindowSize bound = work_area.value_or(floor);
  // The floor raises the bound, never the request: work area 800×600, floor 1024×768 and request
  // 2000×500 give a bound of 1024×768 and a result of 1024×500.
  bound.width = std::max(bound.width, floor.width);
  bound.height = std::max(bound.height, floor.height);
  return WindowSize{std::min(requested.width, bound.width),
                    std::min(requested.height, bound.height)};
}

Status check_window_label(std::string_view label) {
  if (label.empty()) return error("a window needs a label");
  if (label.size() > kMaxWindowLabelBytes) {
    return error("a window label is at most " + std::to_string(kMaxWindowLabelBytes) +
                 " bytes long");
  }
  if (label.find('\0') != std::string_view::npos) {
    return error("a window label must not hold a NUL character");
  }
  return ok_status();
}

Status check_window_count(std::size_t open) {
  // The check is >= because `open` counts windows already open: with 4 open, a fifth is refused.
  if (open >= kMaxOpenWindows) {
    return error("too many windows: at most " + std::to_string(kMaxOpenWindows) +
                 " windows can be open at once");
  }
  return ok_status();
}

}  // namespace orvel
