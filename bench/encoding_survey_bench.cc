// Encoding detection survey: each cell of a list written as a one-cell file in Shift_JIS and in
// EUC-JP, imported through the command layer, and read back. A cell is read right when the
// sheet holds one row of one cell, the cell as that encoding's decoder reads the file's bytes.
//
// Usage: encoding-survey-bench CELLS RESULTS [FOLDER]
//   CELLS:   one cell a line, as "KIND<TAB>TEXT" in UTF-8 (no comma, quote or line end in TEXT)
//   RESULTS: written, one line per cell and encoding: "ENCODING<TAB>LINE<TAB>CHARS<TAB>1|0"
// Prints the share read right per encoding and per length; asserts nothing. It uses nothing
// but the commands, so that the same source builds against an older tree for a comparison
// (bench/encoding_survey.sh).
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "invoke/command.h"
#include "invoke/encoding.h"

namespace {

struct Waiter {
  std::mutex mu;
  std::condition_variable cv;
  int ended = 0;
};

struct Answer {
  bool ok = false;
  std::string text;
};

Answer call(const orvel::CommandState& state, const char* name, const orvel::Json& args) {
  Answer a;
  orvel::dispatch_command(
      name, args,
      [&](orvel::Reply r) {
        a.ok = r.ok;
        a.text = std::move(r.text);
      },
      state);
  return a;
}

std::size_t code_points(const std::string& utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

const char* bucket(std::size_t chars) {
  if (chars <= 1) return "1";
  if (chars <= 3) return "2-3";
  if (chars <= 7) return "4-7";
  if (chars <= 15) return "8-15";
  if (chars <= 31) return "16-31";
  if (chars <= 63) return "32-63";
  if (chars <= 127) return "64-127";
  return "128-200";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: encoding-survey-bench CELLS RESULTS [FOLDER]\n");
    return 2;
  }
  const std::filesystem::path folder =
      argc > 3 ? std::filesystem::path(argv[3]) : std::filesystem::temp_directory_path();
  const std::string csv = folder / ("orvel-survey-" + std::to_string(getpid()) + ".csv");

  auto db = orvel::create_db_manager();
  if (!db) {
    std::fprintf(stderr, "store: %s\n", db.error().c_str());
    return 1;
  }
  Waiter w;
  orvel::CommandState state;
  state.db = std::move(db).value();
  state.app.emit = [&w](const std::string& event, const orvel::Json&) {
    if (event != "emit-open" && event != "emit-error") return;
    std::lock_guard<std::mutex> guard(w.mu);
    ++w.ended;
    w.cv.notify_all();
  };

  std::ifstream cells(argv[1]);
  std::ofstream results(argv[2], std::ios::trunc);
  struct Tally {
    std::size_t right = 0, all = 0;
  };
  std::map<std::string, std::map<std::string, Tally>> tally;  // encoding, bucket
  const struct {
    const char* name;
    orvel::TextEncoding enc;
  } encodings[] = {{"Shift_JIS", orvel::TextEncoding::kShiftJis},
                   {"EUC-JP", orvel::TextEncoding::kEucJp}};
  std::string line;
  for (std::size_t line_no = 1; std::getline(cells, line); ++line_no) {
    const std::size_t tab = line.find('\t');
    const std::string text = tab == std::string::npos ? line : line.substr(tab + 1);
    const std::size_t chars = code_points(text);
    for (const auto& e : encodings) {
      std::string bytes, expected;
      orvel::encode_append(text, e.enc, bytes);
      orvel::decode_append(bytes, e.enc, expected);
      std::ofstream(csv, std::ios::binary | std::ios::trunc) << bytes;
      const int before = w.ended;
      Answer opened = call(state, "invoke_open", orvel::Json{{"file", csv}});
      if (!opened.ok) {
        std::fprintf(stderr, "invoke_open: %s\n", opened.text.c_str());
        return 1;
      }
      {
        std::unique_lock<std::mutex> lock(w.mu);
        w.cv.wait(lock, [&] { return w.ended > before; });
      }
      const orvel::Json table = orvel::Json::parse(opened.text);
      Answer page = call(state, "invoke_select",
                         orvel::Json{{"table", table},
                                     {"columns", {"col_1"}},
                                     {"offset", 0},
                                     {"limit", 0},
                                     {"order", orvel::Json::object()},
                                     {"filters", orvel::Json::array()}});
      Answer info = call(state, "invoke_info", orvel::Json{{"table", table}});
      bool right = false;
      if (page.ok && info.ok) {
        const orvel::Json data = orvel::Json::parse(page.text)["data"];
        const orvel::Json columns = orvel::Json::parse(info.text)["columns"];
        right = columns.size() == 1 && data.size() == 1 && data[0][0] == expected;
      }
      call(state, "invoke_remove", orvel::Json{{"table", table}});
      results << e.name << '\t' << line_no << '\t' << chars << '\t' << (right ? 1 : 0) << '\n';
      Tally& t = tally[e.name][bucket(chars)];
      t.all += 1;
      t.right += right;
    }
  }
  std::filesystem::remove(csv);

  const char* buckets[] = {"1", "2-3", "4-7", "8-15", "16-31", "32-63", "64-127", "128-200"};
  std::printf("%-10s", "chars");
  for (const char* b : buckets) std::printf(" %9s", b);
  std::printf(" %9s\n", "all");
  for (const auto& e : encodings) {
    std::printf("%-10s", e.name);
    Tally sum;
    for (const char* b : buckets) {
      const Tally& t = tally[e.name][b];
      sum.right += t.right;
      sum.all += t.all;
      if (t.all == 0) {
        std::printf(" %9s", "-");
      } else {
        std::printf(" %8.2f%%", 100.0 * t.right / t.all);
      }
    }
    std::printf(" %8.2f%%  (%zu of %zu)\n", sum.all ? 100.0 * sum.right / sum.all : 0.0,
                sum.right, sum.all);
  }
  return 0;
}
