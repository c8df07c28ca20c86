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

// The same bytes cut alike however the reads divide them: every line end that a read's end
// splits or leaves undecided is found again where the scan resumed.
TEST(ImportRead, EveryDivisionIntoReadsCutsAlike) {
  const std::string bytes = "ab\rcd\nef\r\n\r\r\n\n\"q\rx\",y\r";
  const std::string utf16 = le("ab\rc\n\r\nd\r\re") + "\x41\x0D\x00\x30" + le("\r\n\r");
  const std::string utf16be = be("ab\rc\n\r\nd\r\re") + be("\r");
  const struct {
    SplitMode mode;
    std::string data;
  } inputs[] = {{SplitMode::kBytes, bytes},
                {SplitMode::kUtf16Le, utf16},
                {SplitMode::kUtf16Le, utf16 + "z"},  // a stray last byte
                {SplitMode::kUtf16Be, utf16be}};
  for (const auto& in : inputs) {
    const std::string whole = cut(in.mode, {in.data});
    for (std::size_t size = 1; size <= 5; ++size) {
      std::vector<std::string> chunks;
      for (std::size_t at = 0; at < in.data.size(); at += size)
        chunks.push_back(in.data.substr(at, size));
      EXPECT_EQ(cut(in.mode, chunks), whole) << "reads of " << size;
    }
  }
}

// A line of several reads' length, with a CR ending one read and an LF starting the next, is
// handed over once and whole; the carry gives the line's memory back after it.
TEST(ImportRead, LineAcrossManyReads) {
  for (SplitMode mode : {SplitMode::kBytes, SplitMode::kUtf16Le}) {
    const std::size_t unit = mode == SplitMode::kBytes ? 1 : 2;
    const auto text = [&](std::string_view ascii) {
      return unit == 1 ? std::string(ascii) : le(ascii);
    };
    std::string letters;
    for (std::size_t i = 0; letters.size() < 4 * kImportChunkBytes / unit; ++i)
      letters += static_cast<char>('a' + i % 26);
    const std::string long_line = text(letters);
    // The CR is the last byte (unit) of the fourth read, the LF the first of the fifth.
    std::string file = long_line.substr(0, 4 * kImportChunkBytes - unit) + text("\r");
    const std::string first = file.substr(0, file.size() - unit);
    file += text("\nz");
    LineCutter cutter;
    cutter.mode = mode;
    std::vector<std::pair<std::size_t, std::string>> lines;
    auto on_line = [&](std::string_view line, std::string_view end) {
      lines.emplace_back(line.size(), std::string(end));
      if (lines.size() == 1) {
        EXPECT_TRUE(line == first);
      }
      return ok_status();
    };
    for (std::size_t at = 0; at < file.size(); at += kImportChunkBytes)
      ASSERT_TRUE(cut_chunk(cutter, std::string_view(file).substr(at, kImportChunkBytes), on_line));
    EXPECT_LE(cutter.data.capacity, kCarryKeptBytes);
    ASSERT_TRUE(cut_end(cutter, on_line));
    const decltype(lines) want = {{first.size(), "\r\n"}, {unit, ""}};
    EXPECT_EQ(lines, want);
  }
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
