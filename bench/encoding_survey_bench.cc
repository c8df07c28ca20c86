// Encoding detection survey, through the command layer.
//
// Cells: each cell of a list written as a one-cell file in Shift_JIS and in EUC-JP, imported and
// read back. A cell is read right when the sheet holds one row of one cell, the cell as that
// encoding's decoder reads the file's bytes.
//
// Files: each sheet of a list written whole in Shift_JIS and in EUC-JP, and also imported from
// UTF-8 and exported by the program in EUC-JP and in Shift-JIS; each file imported and read
// back. A written file is read right when its sheet holds exactly its rows and fields as that
// encoding's decoder reads the file's bytes; an export, when its sheet holds the UTF-8 sheet's.
//
// Usage: encoding-survey-bench CELLS RESULTS [FOLDER]
//   CELLS:   one cell a line, as "KIND<TAB>TEXT" in UTF-8 (no comma, quote or line end in TEXT)
//   RESULTS: written, one line per cell and encoding: "ENCODING<TAB>LINE<TAB>CHARS<TAB>1|0"
// Usage: encoding-survey-bench --files SHEETS RESULTS [FOLDER]
//   SHEETS:  one sheet a line, as "SHAPE<TAB>ROWS<TAB>LINE<TAB>LINE..." in UTF-8, each LINE a
//            row whose fields are joined by commas (no comma, quote or line end in a field)
//   RESULTS: written, one line per sheet, encoding and source:
//            "LINE<TAB>SHAPE<TAB>ROWS<TAB>ENCODING<TAB>direct|export<TAB>1|0"
// Prints the share read right; asserts nothing. It uses nothing but the commands, so that the
// same source builds against an older tree for a comparison (bench/encoding_survey.sh).
#include <unistd.h>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoke/command.h"
#include "invoke/encoding.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The end of a worker's job: emit-open for an import, emit-finish for an export, emit-error.
struct Waiter {
  std::mutex mu;
  std::condition_variable cv;
  int ended = 0;
  std::string last_event, last_payload;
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

struct Survey {
  Waiter w;
  orvel::CommandState state;
};

// Runs a worker command and waits for its end; false, with the reason on stderr, when the
// command is refused or the worker reports an error.
bool run_job(Survey& s, const char* name, const orvel::Json& args, Answer& answer) {
  const int before = s.w.ended;
  answer = call(s.state, name, args);
  if (!answer.ok) {
    std::fprintf(stderr, "%s: %s\n", name, answer.text.c_str());
    return false;
  }
  std::unique_lock<std::mutex> lock(s.w.mu);
  s.w.cv.wait(lock, [&] { return s.w.ended > before; });
  if (s.w.last_event == "emit-error") {
    std::fprintf(stderr, "%s: %s\n", name, s.w.last_payload.c_str());
    return false;
  }
  return true;
}

// The imported sheet's table, or nothing when the command is refused.
std::optional<orvel::Json> import_file(Survey& s, const std::string& file) {
  Answer opened;
  if (!run_job(s, "invoke_open", orvel::Json{{"file", file}}, opened) && !opened.ok) {
    return std::nullopt;
  }
  return orvel::Json::parse(opened.text);
}

// Every row of the sheet and its column names, or nothing when the store won't answer.
std::optional<Rows> read_sheet(Survey& s, const orvel::Json& table,
                               std::vector<std::string>& columns) {
  Answer info = call(s.state, "invoke_info", orvel::Json{{"table", table}});
  if (!info.ok) return std::nullopt;
  columns = orvel::Json::parse(info.text)["columns"].get<std::vector<std::string>>();
  Answer page = call(s.state, "invoke_select",
                     orvel::Json{{"table", table},
                                 {"columns", columns},
                                 {"offset", 0},
                                 {"limit", 0},
                                 {"order", orvel::Json::object()},
                                 {"filters", orvel::Json::array()}});
  if (!page.ok) return std::nullopt;
  const orvel::Json answer = orvel::Json::parse(page.text);
  Rows rows;
  for (const orvel::Json& row : answer["data"]) {
    std::vector<std::string> cells;
    for (const orvel::Json& cell : row)
      cells.push_back(cell.is_string() ? cell.get<std::string>() : "");
    rows.push_back(std::move(cells));
  }
  return rows;
}

// Whether the file imports as exactly `expected`.
bool reads_as(Survey& s, const std::string& file, const Rows& expected) {
  const auto table = import_file(s, file);
  if (!table) return false;
  std::vector<std::string> columns;
  const auto rows = read_sheet(s, *table, columns);
  call(s.state, "invoke_remove", orvel::Json{{"table", *table}});
  return rows && columns.size() == expected.front().size() && *rows == expected;
}

// The fields of text that has no quote and no comma or line end inside a field.
Rows split_rows(std::string_view text) {
  Rows rows;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::vector<std::string> fields;
    for (std::size_t comma; (comma = line.find(',')) != std::string_view::npos;) {
      fields.emplace_back(line.substr(0, comma));
      line.remove_prefix(comma + 1);
    }
    fields.emplace_back(line);
    rows.push_back(std::move(fields));
  }
  return rows;
}

struct Tally {
  std::size_t right = 0, all = 0;
};

const struct {
  const char* name;
  const char* export_name;
  orvel::TextEncoding enc;
} kEncodings[] = {{"Shift_JIS", "Shift-JIS", orvel::TextEncoding::kShiftJis},
                  {"EUC-JP", "EUC-JP", orvel::TextEncoding::kEucJp}};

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

int survey_cells(Survey& s, const std::string& csv, std::ifstream& cells, std::ofstream& results) {
  std::map<std::string, std::map<std::string, Tally>> tally;  // encoding, bucket
  std::string line;
  for (std::size_t line_no = 1; std::getline(cells, line); ++line_no) {
    const std::size_t tab = line.find('\t');
    const std::string text = tab == std::string::npos ? line : line.substr(tab + 1);
    const std::size_t chars = code_points(text);
    for (const auto& e : kEncodings) {
      std::string bytes, expected;
      orvel::encode_append(text, e.enc, bytes);
      orvel::decode_append(bytes, e.enc, expected);
      std::ofstream(csv, std::ios::binary | std::ios::trunc) << bytes;
      const auto table = import_file(s, csv);
      if (!table) return 1;
      std::vector<std::string> columns;
      const auto rows = read_sheet(s, *table, columns);
      const bool right =
          rows && columns.size() == 1 && rows->size() == 1 && (*rows)[0][0] == expected;
      call(s.state, "invoke_remove", orvel::Json{{"table", *table}});
      results << e.name << '\t' << line_no << '\t' << chars << '\t' << (right ? 1 : 0) << '\n';
      Tally& t = tally[e.name][bucket(chars)];
      t.all += 1;
      t.right += right;
    }
  }

  const char* buckets[] = {"1", "2-3", "4-7", "8-15", "16-31", "32-63", "64-127", "128-200"};
  std::printf("%-10s", "chars");
  for (const char* b : buckets) std::printf(" %9s", b);
  std::printf(" %9s\n", "all");
  for (const auto& e : kEncodings) {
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
    std::printf(" %8.2f%%  (%zu of %zu)\n", sum.all ? 100.0 * sum.right / sum.all : 0.0, sum.right,
                sum.all);
  }
  return 0;
}

int survey_files(Survey& s, const std::string& csv, std::ifstream& sheets, std::ofstream& results) {
  const std::string exported = csv + ".export.csv";
  std::vector<std::string> shapes;                            // in the order of the list
  std::map<std::string, std::map<std::string, Tally>> tally;  // shape, "ENC source ROWS"
  std::size_t unfit = 0, utf8_misread = 0;
  std::string line;
  for (std::size_t line_no = 1; std::getline(sheets, line); ++line_no) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
      const std::size_t tab = line.find('\t', start);
      parts.push_back(line.substr(start, tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    if (parts.size() < 3) continue;
    const std::string& shape = parts[0];
    const std::string& rows = parts[1];
    std::string text;
    for (std::size_t i = 2; i < parts.size(); ++i) text += parts[i] + "\n";
    const Rows cells = split_rows(text);
    if (tally.find(shape) == tally.end()) shapes.push_back(shape);
    auto record = [&](const char* enc, const char* source, bool right) {
      results << line_no << '\t' << shape << '\t' << rows << '\t' << enc << '\t' << source << '\t'
              << (right ? 1 : 0) << '\n';
      Tally& t = tally[shape][std::string(enc) + " " + source + " " + rows];
      t.all += 1;
      t.right += right;
    };

    for (const auto& e : kEncodings) {
      std::string bytes, expected;
      orvel::encode_append(text, e.enc, bytes);
      orvel::decode_append(bytes, e.enc, expected);
      std::ofstream(csv, std::ios::binary | std::ios::trunc) << bytes;
      record(e.name, "direct", reads_as(s, csv, split_rows(expected)));
    }

    std::ofstream(csv, std::ios::binary | std::ios::trunc) << text;
    const auto table = import_file(s, csv);
    if (!table) return 1;
    std::vector<std::string> columns;
    const auto sheet = read_sheet(s, *table, columns);
    if (!sheet || *sheet != cells) ++utf8_misread;
    for (const auto& e : kEncodings) {
      // A character with no form in the encoding can't come back from its export, whatever
      // the detection does.
      std::string bytes, back;
      orvel::encode_append(text, e.enc, bytes);
      orvel::decode_append(bytes, e.enc, back);
      if (back != text) {
        ++unfit;
        continue;
      }
      std::filesystem::remove(exported);
      Answer done;
      const bool written = run_job(s, "invoke_export",
                                   orvel::Json{{"table", *table},
                                               {"columns", columns},
                                               {"filename", exported},
                                               {"encoding", e.export_name},
                                               {"limit", 0},
                                               {"offset", 0}},
                                   done);
      record(e.name, "export", written && reads_as(s, exported, cells));
    }
    call(s.state, "invoke_remove", orvel::Json{{"table", *table}});
  }
  std::filesystem::remove(exported);

  const char* sizes[] = {"5", "20", "100"};
  std::printf("%-20s %-9s %-6s", "shape", "encoding", "source");
  for (const char* n : sizes) std::printf(" %8s", n);
  std::printf("   (rows)\n");
  for (const std::string& shape : shapes) {
    for (const char* source : {"direct", "export"}) {
      for (const auto& e : kEncodings) {
        std::printf("%-20s %-9s %-6s", shape.c_str(), e.name, source);
        for (const char* n : sizes) {
          const Tally& t = tally[shape][std::string(e.name) + " " + source + " " + n];
          if (t.all == 0) {
            std::printf(" %8s", "-");
          } else {
            std::printf(" %7.1f%%", 100.0 * t.right / t.all);
          }
        }
        std::printf("\n");
      }
    }
  }
  if (utf8_misread) std::printf("UTF-8 sheets that didn't read right: %zu\n", utf8_misread);
  if (unfit) std::printf("exports left out, a character with no form: %zu\n", unfit);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool files = argc > 1 && std::string_view(argv[1]) == "--files";
  if (files) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: encoding-survey-bench [--files] CELLS|SHEETS RESULTS [FOLDER]\n");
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
  Survey s;
  s.state.db = std::move(db).value();
  s.state.app.emit = [&w = s.w](const std::string& event, const orvel::Json& payload) {
    if (event != "emit-open" && event != "emit-finish" && event != "emit-error") return;
    std::lock_guard<std::mutex> guard(w.mu);
    ++w.ended;
    w.last_event = event;
    w.last_payload = payload.dump();
    w.cv.notify_all();
  };

  std::ifstream in(argv[1]);
  std::ofstream results(argv[2], std::ios::trunc);
  const int rc = files ? survey_files(s, csv, in, results) : survey_cells(s, csv, in, results);
  std::filesystem::remove(csv);
  return rc;
}
