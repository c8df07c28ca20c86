// Window titles cut to a length the window system takes.
#include <gtest/gtest.h>

#include <string>

#include "shell/window_title.h"

namespace orvel {
namespace {

std::string times(std::size_t n, std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ShellWindowTitle, CutsAtACharacterBoundary) {
  const std::size_t max = kMaxWindowTitleChars;
  const std::string lead = times(max - 1, "a");  // one character short of the limit
  struct Case {
    const char* what;
    std::string title;
    std::string expected;
  } cases[] = {
      {"empty", "", ""},
      {"short", "CSV Orvel v0.6.1 - SQL Editor", "CSV Orvel v0.6.1 - SQL Editor"},
      {"at the limit", times(max, "a"), times(max, "a")},
      {"one over", times(max + 1, "a"), times(max, "a")},
      {"2-byte character last", lead + "éé", lead + "é"},
      {"3-byte character last", lead + "日本", lead + "日"},
      {"4-byte character last", lead + "😀😀", lead + "😀"},
      {"only 4-byte characters", times(max + 10, "😀"), times(max, "😀")},
      {"ill-formed bytes", std::string("a\xFF") + "b\xE6\x97", "a\uFFFD" + std::string("b\uFFFD")},
      {"ill-formed bytes count as one each", lead + "\xFF\xFF", lead + "\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(window_title(c.title), c.expected) << c.what;
}

TEST(ShellWindowTitle, AHugeTitleComesBackSmall) {
  // About the size that ended the program: 17 MB of two-byte characters.
  std::string title = window_title(times(8'500'000, "é"));
  EXPECT_EQ(title.size(), 2 * kMaxWindowTitleChars);
  EXPECT_EQ(title, times(kMaxWindowTitleChars, "é"));
}

}  // namespace
}  // namespace orvel
