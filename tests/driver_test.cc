/*
 * Runs the orvel-dispatch binary as a child process on a temporary file of request lines and
 * checks its output lines: one answer per request, in order, with malformed or over-deep lines
 * answered by an error while reading goes on.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace orvel {
namespace {

// Runs orvel-dispatch with `args` on the request lines and returns its output lines.
std::vector<std::string> run_driver(const std::string& args, const std::string& input) {
  testing::TempDir dir;
  std::string in = dir.file("in.jsonl");
  std::ofstream(in) << input;
  // args is pasted into a shell command line, so shell quoting applies: 'b c.csv' arrives as one
  // argument.
  std::string cmd = std::string(ORVEL_DISPATCH_PATH) + " " + args + " < " + in;
  FILE* p = popen(cmd.c_str(), "r");
  std::vector<std::string> lines;
  if (!p) return lines;
  char buf[4096];
  std::string cur;
  while (fgets(buf, sizeof buf, p)) {
    cur += buf;
    // fgets returns at most 4095 bytes at a time, so pieces are joined until a newline ends the
    // line; a final piece with no newline is dropped.
    if (!cur.empty() && cur.back() == '\n') {
      cur.pop_back();
      lines.push_back(cur);
      cur.clear();
    }
  }
  // pclose returns the child's wait status, which is 0 only when it exited with 0.
  EXPECT_EQ(pclose(p), 0);
  return lines;
}

TEST(Driver, AnswersEachRequestLineInOrder) {
  auto lines = run_driver("a.csv 'b c.csv'",
                          R"({"cmd":"invoke_init","args":{}}
{"cmd":"invoke_Init"}
not json
{"cmd":"invoke_info","args":{}}
{"cmd":"invoke_to_memory_base","args":{}}
)");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], R"({"ok":["a.csv","b c.csv"]})");
  EXPECT_EQ(lines[1], R"({"err":"Command invoke_Init not found"})");
  EXPECT_EQ(lines[2].rfind(R"({"err":"invalid request: )", 0), 0u) << lines[2];
  EXPECT_EQ(
      lines[3],
      R"({"err":"invalid args `table` for command `invoke_info`: command invoke_info missing required key table"})");
  EXPECT_EQ(lines[4], R"({"ok":null})");
}

TEST(Driver, RefusesRequestsNestedTooDeepAndGoesOn) {
  std::string deep;
  // 10000 nested arrays exceed the 256-level limit; the line after it must still be answered.
  for (int i = 0; i < 10000; ++i) deep += "[";
  for (int i = 0; i < 10000; ++i) deep += "]";
  auto lines = run_driver("a.csv", R"({"cmd":"invoke_update","args":{"table":"T","list":)" + deep +
                                       "}}\n" + R"({"cmd":"invoke_init","args":{}})" + "\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            R"({"err":"invalid request: arrays and objects nested deeper than 256 levels"})");
  EXPECT_EQ(lines[1], R"({"ok":["a.csv"]})");
}

}  // namespace
}  // namespace orvel
