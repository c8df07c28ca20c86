// Bounds on the windows a page may open through create_webview_window.
//
// Every window is a web process of its own and its surfaces cost memory in proportion to its
// area: a page must not be able to grow the program past the screen or open window after window.
//
// Thread-safety: pure functions.
#ifndef ORVEL_SHELL_WINDOW_BOUNDS_H_
#define ORVEL_SHELL_WINDOW_BOUNDS_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace orvel {

struct WindowSize {
  int width = 0;
  int height = 0;
};

// The most windows open at once, the main window and the console's included; a page's request
// for one more is refused.
inline constexpr std::size_t kMaxOpenWindows = 4;

// The longest window label, in bytes.
inline constexpr std::size_t kMaxWindowLabelBytes = 64;

// The size a page's window opens at: each side of `requested` at most the screen's work area,
// unless the work area is smaller than `floor` (the smallest size the page is built for), where
// `floor` bounds it instead. Without a known work area, `floor` is the bound. Smaller requests
// stay as they are.
WindowSize bounded_window_size(WindowSize requested, std::optional<WindowSize> work_area,
                               WindowSize floor);

// Refuses a label that is empty, longer than kMaxWindowLabelBytes or holds a NUL byte.
Status check_window_label(std::string_view label);

// Refuses one more window when `open` windows are open already and that is the most allowed.
Status check_window_count(std::size_t open);

}  // namespace orvel

#endif  // ORVEL_SHELL_WINDOW_BOUNDS_H_
