// Import speed: a generated CSV of 1,000,000 lines x 10 fields (about 100 MB) imported through
// the command layer, against the sqlite3 shell's `.mode csv` + `.import` into memory.
//
// Usage: import-bench [LINES] [FOLDER]
//        import-bench --long-line MB [FOLDER]: one line of MB megabytes, which spans hundreds of
//        reads, between two short lines; the time should grow with the line's length, and the
//        peak memory with a small multiple of it.
// Prints figures; asserts nothing about time.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "invoke/command.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Rng {
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

const char* const kJapanese[] = {"東京",     "大阪",   "名古屋", "札幌",  "福岡",
                                 "株式会社", "営業部", "開発",   "売上",  "在庫",
                                 "取引先",   "請求書", "日本語", "テスト"};

void append_word(Rng& rng, std::string& out, int min_len, int max_len) {
  const int len = min_len + rng.below(max_len - min_len + 1);
  for (int i = 0; i < len; ++i) out.push_back(static_cast<char>('a' + rng.below(26)));
}

// Integers, decimals, dates, date-times, ASCII and Japanese text, quoted fields with commas.
void write_line(Rng& rng, std::uint64_t n, std::string& out) {
  char buf[64];
  out += std::to_string(n);
  std::snprintf(buf, sizeof buf, ",%d", rng.below(2000001) - 1000000);
  out += buf;
  std::snprintf(buf, sizeof buf, ",%d.%02d", rng.below(100000), rng.below(100));
  out += buf;
  std::snprintf(buf, sizeof buf, ",%04d-%02d-%02d", 1950 + rng.below(80), 1 + rng.below(12),
                1 + rng.below(28));
  out += buf;
  std::snprintf(buf, sizeof buf, ",%04d-%02d-%02d %02d:%02d:%02d", 1990 + rng.below(40),
                1 + rng.below(12), 1 + rng.below(28), rng.below(24), rng.below(60), rng.below(60));
  out += buf;
  out += ',';
  append_word(rng, out, 4, 12);
  out += ',';
  for (int i = 0, k = 1 + rng.below(3); i < k; ++i) out += kJapanese[rng.below(14)];
  out += ",\"";
  append_word(rng, out, 3, 8);
  out += ", ";
  append_word(rng, out, 3, 8);
  out += ", ";
  out += std::to_string(rng.below(1000));
  out += '"';
  std::snprintf(buf, sizeof buf, ",-%d.%03d", rng.below(1000), rng.below(1000));
  out += buf;
  std::snprintf(buf, sizeof buf, ",%c%c-%04d\n", 'A' + rng.below(26), 'A' + rng.below(26),
                rng.below(10000));
  out += buf;
}

std::uint64_t generate(const std::string& path, std::uint64_t lines) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  Rng rng;
  std::string block;
  std::uint64_t bytes = 0;
  for (std::uint64_t n = 1; n <= lines; ++n) {
    write_line(rng, n, block);
    if (block.size() > (1 << 20) || n == lines) {
      file.write(block.data(), static_cast<std::streamsize>(block.size()));
      bytes += block.size();
      block.clear();
    }
  }
  return bytes;
}

// "1,a,b", then one line of about `megabytes` MB: a short field, a quoted field holding the
// bulk (letters and digits, with a doubled quote and a comma now and then), a short field;
// then "3,c,d". Returns the file's size.
std::uint64_t generate_long_line(const std::string& path, std::uint64_t megabytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  std::string block = "1,a,b\n2,\"";
  file.write(block.data(), static_cast<std::streamsize>(block.size()));
  Rng rng;
  std::uint64_t bytes = block.size();
  const std::uint64_t bulk = megabytes * 1000000;
  for (std::uint64_t written = 0; written < bulk;) {
    block.clear();
    while (block.size() < (1 << 20) && written + block.size() < bulk) {
      const int r = rng.below(64);
      if (r == 0) {
        block += "\"\"";
      } else if (r == 1) {
        block += ',';
      } else {
        block += static_cast<char>(r < 37 ? 'a' + r % 26 : '0' + r % 10);
      }
    }
    file.write(block.data(), static_cast<std::streamsize>(block.size()));
    written += block.size();
    bytes += block.size();
  }
  block = "\",z\n3,c,d\n";
  file.write(block.data(), static_cast<std::streamsize>(block.size()));
  return bytes + block.size();
}

struct Timings {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Clock::time_point> first, open;
  std::string failure;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU seconds, user and system, of this process or of its waited-for children. On a machine
// shared with other work these vary less than wall time.
double cpu_seconds(int who) {
  struct rusage u;
  getrusage(who, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs the sqlite3 shell and returns its wall time, or nothing when it can't run.
std::optional<double> time_shell(const std::string& csv) {
  std::string import = ".import '" + csv + "' t";
  std::vector<std::string> args = {"sqlite3", ":memory:", "-cmd", ".mode csv", import};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "sqlite3", nullptr, nullptr, argv.data(), environ) != 0)
    return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return seconds(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  const bool long_line = argc > 1 && std::string_view(argv[1]) == "--long-line";
  if (long_line) {
    --argc;
    ++argv;
  }
  const std::uint64_t count = argc > 1    ? std::strtoull(argv[1], nullptr, 10)
                              : long_line ? 150
                                          : 1000000;
  const std::filesystem::path folder =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
  const std::string csv = (folder / ("orvel-import-bench-" + std::to_string(getpid()) + ".csv"));

  const std::uint64_t lines = long_line ? 3 : count;
  const std::uint64_t bytes = long_line ? generate_long_line(csv, count) : generate(csv, lines);
  std::printf("file: %llu lines, %.1f MB\n", static_cast<unsigned long long>(lines), bytes / 1e6);

  auto db = orvel::create_db_manager();
  if (!db) {
    std::fprintf(stderr, "store: %s\n", db.error().c_str());
    return 1;
  }
  Timings t;
  orvel::CommandState state;
  state.db = std::move(db).value();
  state.app.emit = [&t](const std::string& event, const orvel::Json& payload) {
    std::lock_guard<std::mutex> guard(t.mu);
    if (event == "emit-first" && !t.first) t.first = Clock::now();
    if (event == "emit-open") t.open = Clock::now();
    if (event == "emit-error") t.failure = payload.dump();
    t.cv.notify_all();
  };

  orvel::Json args = orvel::Json::object();
  args["file"] = csv;
  const double cpu_before = cpu_seconds(RUSAGE_SELF);
  const auto start = Clock::now();
  bool answered = false;
  std::string table;
  orvel::dispatch_command(
      "invoke_open", args,
      [&](orvel::Reply r) {
        answered = r.ok;
        table = r.text;
      },
      state);
  if (!answered) {
    std::fprintf(stderr, "invoke_open refused\n");
    return 1;
  }
  {
    std::unique_lock<std::mutex> lock(t.mu);
    t.cv.wait(lock, [&] { return t.open.has_value() || !t.failure.empty(); });
  }
  if (!t.failure.empty()) {
    std::fprintf(stderr, "import failed: %s\n", t.failure.c_str());
    return 1;
  }
  const double total = seconds(*t.open - start);
  const double cpu = cpu_seconds(RUSAGE_SELF) - cpu_before;
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  if (t.first) std::printf("emit-first: %.1f ms\n", seconds(*t.first - start) * 1e3);
  std::printf("emit-open: %.2f s (%.2f s CPU)\n", total, cpu);
  std::printf("throughput: %.1f MB/s, %.0f rows/s\n", bytes / 1e6 / total, lines / total);
  // A figure of an import that lost rows would mislead: the sheet must hold every line.
  std::string info;
  orvel::dispatch_command(
      "invoke_info", orvel::Json{{"table", orvel::Json::parse(table)}},
      [&](orvel::Reply r) { info = r.text; }, state);
  if (orvel::Json::parse(info).value("total", std::uint64_t{0}) != lines) {
    std::fprintf(stderr, "the sheet holds other rows than the file's lines: %s\n", info.c_str());
    return 1;
  }
  std::printf("peak memory: %.1f MB (%.2fx the file)\n", usage.ru_maxrss / 1024.0,
              usage.ru_maxrss * 1024.0 / bytes);

  if (auto shell = time_shell(csv)) {
    const double shell_cpu = cpu_seconds(RUSAGE_CHILDREN);
    std::printf("sqlite3 shell .import: %.2f s (%.2f s CPU)\n", *shell, shell_cpu);
    std::printf("ratio: %.2fx the shell (%.2fx in CPU time)\n", total / *shell, cpu / shell_cpu);
  } else {
    std::printf("sqlite3 shell: not available (apt-get install sqlite3)\n");
  }
  std::filesystem::remove(csv);
  return 0;
}
