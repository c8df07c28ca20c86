// Windows a page opens: their size bounded by the screen, their number and their labels.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/window_bounds.h"

namespace orvel {
namespace {

// Each side is capped by the work area but never cut below the floor, and a request already under
// the floor is kept as asked: a 640×400 screen still gives 800×480, and a 1024×300 screen gives
// 1024 wide and 480 high. With no known screen, a huge request gets the floor.
TEST(ShellWindowBounds, SizeStaysWithinTheWorkAreaButNotBelowThePagesMinimum) {
  const WindowSize floor{800, 480};
  struct Case {
    const char* what;
    WindowSize requested;
    std::optional<WindowSize> work;
    WindowSize expected;
  } cases[] = {
      {"fits", {800, 480}, WindowSize{1280, 1024}, {800, 480}},
      {"huge", {100000, 100000}, WindowSize{1280, 1024}, {1280, 1024}},
      {"one side too wide", {5000, 300}, WindowSize{1920, 1040}, {1920, 300}},
      {"small request stays", {200, 100}, WindowSize{1280, 1024}, {200, 100}},
      {"screen smaller than the minimum", {100000, 100000}, WindowSize{640, 400}, {800, 480}},
      {"one side smaller", {100000, 100000}, WindowSize{1024, 300}, {1024, 480}},
      {"no known screen", {100000, 100000}, std::nullopt, {800, 480}},
  };
  for (const Case& c : cases) {
    WindowSize got = bounded_window_size(c.requested, c.work, floor);
    EXPECT_EQ(got.width, c.expected.width) << c.what;
    EXPECT_EQ(got.height, c.expected.height) << c.what;
  }
}

// A label needs at least one byte, at most kMaxWindowLabelBytes bytes and no NUL anywhere; the
// (pointer, length) constructor is what puts a NUL inside the string. Every refusal carries a
// non-empty message.
TEST(ShellWindowBounds, RefusesBadLabels) {
  struct Case {
    std::string label;
    bool ok;
  } cases[] = {
      {"editor-sql", true},
      {std::string(kMaxWindowLabelBytes, 'a'), true},
      {std::string(kMaxWindowLabelBytes + 1, 'a'), false},
      {"", false},
      {std::string("edit\0or", 7), false},
      {std::string("\0", 1), false},
  };
  for (const Case& c : cases) {
    Status s = check_window_label(c.label);
    EXPECT_EQ(s.ok(), c.ok) << c.label.size() << " bytes";
    if (!s.ok()) {
      EXPECT_FALSE(s.error().empty());
    }
  }
}

// The argument is the count of windows already open: every count below kMaxOpenWindows passes, and
// reaching it or going past it is refused, with a message that pins the most at 4.
TEST(ShellWindowBounds, RefusesTheWindowPastTheMost) {
  EXPECT_GE(kMaxOpenWindows, 2u) << "the main window and the console must fit";
  for (std::size_t open = 0; open < kMaxOpenWindows; ++open) {
    EXPECT_TRUE(check_window_count(open).ok()) << open;
  }
  Status full = check_window_count(kMaxOpenWindows);
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error(), "too many windows: at most 4 windows can be open at once");
  EXPECT_FALSE(check_window_count(kMaxOpenWindows + 10).ok());
}

}  // namespace
}  // namespace orvel
