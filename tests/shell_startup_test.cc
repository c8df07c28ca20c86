// Start-up failures end the program in order: a message on the standard error stream and a
// failure status, with no window left.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

#ifdef ORVEL_PROGRAM_PATH
TEST(ShellStartup, NoDisplayFailsWithAMessage) {
  std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY '") + ORVEL_PROGRAM_PATH +
                    "' some.csv 2>&1 >/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string err;
  std::array<char, 256> buf;
  while (std::fgets(buf.data(), buf.size(), p) != nullptr) err += buf.data();
  int status = pclose(p);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_NE(err.find("error while running the application"), std::string::npos) << err;
}
#endif

}  // namespace
