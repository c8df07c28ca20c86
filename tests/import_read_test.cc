// Cutting chunks of file bytes into lines, in byte mode and in the UTF-16 modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "invoke/import_read.h"

namespace orvel {
namespace {

// Each line followed by its line end in brackets: "a[\n]" ; a last line without one gets "[]".
std::string cut(SplitMode mode, const std::vector<std::string>& chunks) {
  LineCutter cutter;
  cutter.mode = mode;
  std::string out;
  auto on_line = [&](std::string_view line, std::string_view end) {
    out.append(line);
    out += "[";
    for (char c : end) out += c == '\r' ? "CR" : "LF";
    out += "]";
    return ok_status();
  };
  for (const auto& c : chunks) EXPECT_TRUE(cut_chunk(cutter, c, on_line));
  EXPECT_TRUE(cut_end(cutter, on_line));
  return out;
}

TEST(ImportRead, ByteModeLineEnds) {
  struct Case {
    std::vector<std::string> chunks;
    std::string lines;
  };
  const Case cases[] = {
      {{"a\rb\nc\r\nd"}, "a[CR]b[LF]c[CRLF]d[]"},
      {{"x\n"}, "x[LF]"},
      {{"\na\n"}, "[LF]a[LF]"},
      {{"a\n\n\r\r\nb"}, "a[LF][LF][CR][CRLF]b[]"},
      {{"a\r", "\nb"}, "a[CRLF]b[]"},        // CR LF split between two reads
      {{"a\r", "b"}, "a[CR]b[]"},            // a CR alone at the end of a read
      {{"a\r", "\r", "\n"}, "a[CR][CRLF]"},  // each CR waits in turn
      {{"ab", "c\nd", "e"}, "abc[LF]de[]"},  // a line grows across reads
      {{"a\n", "x\n"}, "a[LF]x[LF]"},        // a one-byte line starts a read
      {{"\n", "\n"}, "[LF][LF]"},
      {{"a\r"}, "a[CR]"},  // a lone CR ends the file
      {{"a", "\xFF\xFE", "b"},
       "a\xFF\xFE"
       "b[]"},
      {{""}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cut(SplitMode::kBytes, c.chunks), c.lines);
}

std::string le(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

std::string be(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out += '\0';
    out += c;
  }
  return out;
}

TEST(ImportRead, Utf16LineEndsAreWholeUnits) {
  EXPECT_EQ(cut(SplitMode::kUtf16Le, {le("a\rb\nc\r\nd")}),
            le("a") + "[CR]" + le("b") + "[LF]" + le("c") + "[CRLF]" + le("d") + "[]");
  EXPECT_EQ(cut(SplitMode::kUtf16Be, {be("a\rb\nc\r\nd")}),
            be("a") + "[CR]" + be("b") + "[LF]" + be("c") + "[CRLF]" + be("d") + "[]");
  // U+0D41 then U+3000 hold 0D and 00 bytes across units, which end no line.
  const std::string across = "\x41\x0D\x00\x30";
  EXPECT_EQ(cut(SplitMode::kUtf16Le, {across}), across + "[]");
  // CR LF split between reads, also inside a unit.
  EXPECT_EQ(cut(SplitMode::kUtf16Le, {le("a\r"), le("\nb")}), le("a") + "[CRLF]" + le("b") + "[]");
  EXPECT_EQ(
      cut(SplitMode::kUtf16Be, {be("a") + std::string("\0\r\0", 3), std::string("\n") + be("b")}),
      be("a") + "[CRLF]" + be("b") + "[]");
  // A CR unit at the end of the file, alone and followed by one stray byte.
  EXPECT_EQ(cut(SplitMode::kUtf16Le, {le("a\r")}), le("a") + "[CR]");
  EXPECT_EQ(cut(SplitMode::kUtf16Le, {le("a\r") + "x"}), le("a") + "[CR]x[]");
  EXPECT_EQ(cut(SplitMode::kUtf16Le, {le("ab") + "x"}), le("ab") + "x[]");
}

TEST(ImportRead, AFailingLineStopsTheCut) {
  LineCutter cutter;
  int calls = 0;
  auto on_line = [&](std::string_view, std::string_view) -> Status {
    return ++calls == 2 ? Status(error("stop")) : ok_status();
  };
  auto s = cut_chunk(cutter, "a\nb\nc\n", on_line);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "stop");
  EXPECT_EQ(calls, 2);
}

TEST(ImportRead, SplitModeFromTheFirstTwoBytes) {
  EXPECT_EQ(split_mode_for("\xFE\xFF"), SplitMode::kUtf16Be);
  EXPECT_EQ(split_mode_for("\xFF\xFE"), SplitMode::kUtf16Le);
  EXPECT_EQ(split_mode_for("\xFF"), SplitMode::kBytes);
  EXPECT_EQ(split_mode_for("\xEF\xBB"), SplitMode::kBytes);
  EXPECT_EQ(split_mode_for(""), SplitMode::kBytes);
}

}  // namespace
}  // namespace orvel
