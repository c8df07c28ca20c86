// Export speed: a sheet of 1,000,000 rows x 10 fields written as UTF-8 with every field quoted
// and as Shift_JIS, through the command layer (invoke_export until emit-finish), beside the
// sqlite3 shell writing the same rows and columns with `.mode csv` and `.once`.
//
// Usage: export-bench [rows]   (default 1000000). Prints figures; asserts nothing about time.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "invoke/command.h"
#include "invoke/sheet_table.h"
#include "base/sql_text.h"

namespace {

using Clock = std::chrono::steady_clock;
// Each of these ten text fields gets a REAL and an INTEGER shadow column in build_sheet, so the
// sheet carries thirty value columns besides the table's own.
constexpr int kFields = 10;
constexpr const char kTable[] = "Tbench";

// Wall time in seconds, on the steady clock, so a change of the system clock can't skew a run.
double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// ru_maxrss is the process's peak so far in KiB on Linux, so the figure never drops and /1024
// gives MiB.
long peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// Integers, decimals, dates, date-times, ASCII and Japanese text, and texts with commas and
// quotes, with their number and date shadows filled as an import fills them.
orvel::Status build_sheet(orvel::LockedStore& s, long rows) {
  std::string t = orvel::quote_ident(kTable);
  for (int n = 1; n <= kFields; ++n) {
    std::string c = "col_" + std::to_string(n);
    // Every field gets three columns: col_N as TEXT, col_N_real as REAL and col_N_date as INTEGER,
    // as an import lays them out.
    for (auto [suffix, type] : {std::pair{"", "TEXT"}, {"_real", "REAL"}, {"_date", "INTEGER"}}) {
      auto st = orvel::execute(
          s.db, "ALTER TABLE " + t + " ADD COLUMN " + orvel::quote_ident(c + suffix) + " " + type);
      if (!st) return st;
    }
  }
  // The recursive CTE yields i = 1..rows for one INSERT; for i = 1, col_2 is 7919 % 1000000 /
  // 100.0, written as '79.19'. The UPDATE then fills number shadows only for col_1, col_2 and
  // col_10, and date shadows only for col_3 and col_4; the other shadows stay NULL.
  std::string sql =
      "WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < " +
      std::to_string(rows) + ") INSERT INTO " + t +
      " (ordinal, col_1, col_2, col_3, col_4, col_5, col_6, col_7, col_8, col_9, col_10)"
      " SELECT i, i, printf('%.2f', (i * 7919 % 1000000) / 100.0),"
      " date(1577836800 + (i % 3650) * 86400, 'unixepoch'),"
      " datetime(1577836800 + i * 37, 'unixepoch'),"
      " 'item-' || hex(i * 2654435761 % 4294967296),"
      " substr('東京都千代田区大阪府北区名古屋市中区', 1 + (i % 4) * 3, 7) || (i % 1000) || '番地',"
      " 'alpha, beta ' || i,"
      " CASE WHEN i % 10 = 0 THEN 'say \"hi\" ' || i ELSE 'The quick brown fox ' || (i % 97) END,"
      " 'テスト' || (i % 100000),"
      " -(i % 5000) FROM seq;"
      "UPDATE " +
      t +
      " SET col_1_real = col_1, col_2_real = col_2, col_10_real = col_10,"
      " col_3_date = unixepoch(col_3), col_4_date = unixepoch(col_4);";
  // The batch runs in order, so the UPDATE sees every inserted row.
  return orvel::execute_batch(s.db, sql);
}

// Shared by the emit callback and run_export under mu: finished counts finish events and error
// keeps the last error payload.
struct Finish {
  std::mutex mu;
  std::condition_variable cv;
  int finished = 0;
  std::string error;
};

double run_export(orvel::CommandState& state, Finish& fin, const std::string& file,
                  const std::string& extra) {
  std::string cols;
  for (int n = 1; n <= kFields; ++n)
    cols += std::string(n > 1 ? "," : "") + "\"col_" + std::to_string(n) + "\"";
  std::string args = "{\"filename\":\"" + file + "\",\"table\":\"" + kTable + "\",\"columns\":[" +
                     cols + "],\"limit\":0,\"offset\":0" + extra + "}";
  // The count is taken before dispatch so that the wait ends only on a finish that comes after
  // this export starts.
  int before;
  {
    std::lock_guard<std::mutex> g(fin.mu);
    before = fin.finished;
  }
  auto start = Clock::now();
  bool ok = true;
  // The reply only tells whether the command was accepted; the file is written on the worker,
  // whose end comes as a finish or error event.
  orvel::dispatch_command(
      "invoke_export", orvel::parse_json(args).value(), [&](orvel::Reply r) { ok = r.ok; }, state);
  if (!ok) return -1;
  std::unique_lock<std::mutex> lock(fin.mu);
  fin.cv.wait(lock, [&] { return fin.finished > before || !fin.error.empty(); });
  if (!fin.error.empty()) {
    std::fprintf(stderr, "export failed: %s\n", fin.error.c_str());
    std::exit(1);
  }
  // The time covers the dispatch and the worker's whole run, up to the finish event.
  return seconds_since(start);
}

// Sorts a copy; with the three repeats, index 1 is the middle run. v must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double file_mb(const std::string& path) {
  std::error_code ec;
  return static_cast<double>(std::filesystem::file_size(path, ec)) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  // std::atol gives 0 for text that isn't a number.
  const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  const int repeats = 3;
  // mkdtemp rewrites the trailing XXXXXX in place, which is why the writable buffer of dir is
  // passed.
  std::string dir = (std::filesystem::temp_directory_path() / "orvel-export-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) return 1;

  auto db = orvel::create_db_manager();
  if (!db) return 1;
  Finish fin;
  orvel::CommandState state;
  state.db = db.value();
  // Called from the worker thread, so the counters change only under the lock, and every event
  // wakes the waiter.
  state.app.emit = [&](const std::string& name, const orvel::Json& payload) {
    std::lock_guard<std::mutex> g(fin.mu);
    if (name == orvel::kEventFinish) ++fin.finished;
    if (name == orvel::kEventError) fin.error = payload.dump();
    fin.cv.notify_all();
  };

  auto t0 = Clock::now();
  // The sheet table must exist before build_sheet adds its columns and inserts by ordinal.
  if (auto s = orvel::create_sheet_table(state.db.connection, kTable); !s) {
    std::fprintf(stderr, "%s\n", s.error().c_str());
    return 1;
  }
  auto built = orvel::with_store(state.db.connection,
                                 [&](orvel::LockedStore& s) { return build_sheet(s, rows); });
  if (!built) {
    std::fprintf(stderr, "%s\n", built.error().c_str());
    return 1;
  }
  std::printf("sheet: %ld rows x %d fields, built in %.2f s; peak RSS %ld MiB\n", rows, kFields,
              seconds_since(t0), peak_rss_mib());

  // extra is spliced after "offset" in the JSON arguments, hence its leading comma.
  struct Variant {
    const char* label;
    std::string extra;
    std::vector<double> times;
    double mb = 0;
  } variants[] = {
      {"UTF-8, quoteAll", ",\"encoding\":\"UTF-8\",\"quoteAll\":true", {}},
      {"Shift_JIS", ",\"encoding\":\"Shift-JIS\"", {}},
  };
  // Each repeat overwrites the same file, so the size comes from the last run.
  for (auto& v : variants) {
    std::string file = dir + "/ours.csv";
    for (int r = 0; r < repeats; ++r) v.times.push_back(run_export(state, fin, file, v.extra));
    v.mb = file_mb(file);
  }
  long rss_after = peak_rss_mib();

  // The shell reads the same table from a file copy of the store, which is in the page cache,
  // with the export's own statement.
  std::string copy = dir + "/store.db";
  // VACUUM INTO writes a file copy of the live store for the shell to open.
  auto copied = orvel::with_store(state.db.connection, [&](orvel::LockedStore& s) {
    return orvel::execute(s.db, "VACUUM INTO '" + copy + "'");
  });
  double shell = -1, shell_mb = 0;
  if (copied && std::system("command -v sqlite3 >/dev/null 2>&1") == 0) {
    std::string cols;
    for (int n = 1; n <= kFields; ++n)
      cols += std::string(n > 1 ? ", " : "") + "col_" + std::to_string(n);
    std::string script = dir + "/shell.sql";
    if (FILE* f = std::fopen(script.c_str(), "w")) {
      // The unary plus on deleted_at keeps SQLite from using an index on that column.
      std::fprintf(f,
                   ".mode csv\n.once %s/shell.csv\nSELECT %s FROM \"%s\" WHERE +deleted_at IS NULL "
                   "ORDER BY ordinal ASC, id ASC;\n",
                   dir.c_str(), cols.c_str(), kTable);
      std::fclose(f);
    }
    std::string cmd = "sqlite3 -batch '" + copy + "' < '" + script + "'";
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) {
      auto start = Clock::now();
      // One failed run ends the loop, and shell then stays at -1 unless all three runs succeeded.
      if (std::system(cmd.c_str()) != 0) break;
      times.push_back(seconds_since(start));
    }
    if (times.size() == static_cast<std::size_t>(repeats)) shell = median(times);
    shell_mb = file_mb(dir + "/shell.csv");
  } else {
    std::printf("sqlite3 shell not available: no comparison\n");
  }

  std::printf("median of %d runs each\n", repeats);
  if (shell > 0) {
    std::printf("  %-18s %7.3f s  %7.1f MB  %7.1f MB/s\n", "sqlite3 .mode csv", shell, shell_mb,
                shell_mb / shell);
  }
  for (const auto& v : variants) {
    double t = median(v.times);
    std::printf("  %-18s %7.3f s  %7.1f MB  %7.1f MB/s", v.label, t, v.mb, v.mb / t);
    // Above 1 means slower than the shell: 2.4 s against 1.2 s prints 2.00x.
    if (shell > 0) std::printf("  %.2fx the shell", t / shell);
    std::printf("\n");
  }
  std::printf("peak RSS after the exports: %ld MiB (before: see above)\n", rss_after);
  // Removes the exports, the store copy, the script and the shell's CSV together.
  std::filesystem::remove_all(dir);
  return 0;
}
