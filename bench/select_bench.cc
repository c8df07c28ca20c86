// Page reads of a large sheet through the command layer, per sort and filter state: the first
// (cold) read of the state, with nothing kept from earlier reads, and the repeat read, each
// beside the straightforward statements of a read run in the same process on the same
// connection (the live row count, the page statement and the numbering of the whole sheet).
// Every answer is checked against the rows, ids and positions those statements give, and
// against invoke_select inside a console transaction, where nothing kept is used.
//
// Then the candidate plans behind the first read, timed by their statements alone; the pages of
// a sheet whose rows all share one `ordinal`, with and without its index; and the peak memory
// that one cold sorted read adds.
//
//   select-bench [rows] [sections]   (default 1,000,000 rows of 10 columns; sections a
//                                     subset of "splnm": states, plans, neighbours, memory
//                                     (n and m), default all but m)
//   select-bench rows m STATE        the peak memory of one cold read of STATE alone
//
// With SELECT_BENCH_SHEET=path the built sheet is copied to that file, and a later run with the
// same row count copies it back instead of building it again (building 5M rows takes minutes);
// SELECT_BENCH_COLD=n times each cold read n times, SELECT_BENCH_STATES="a,b" reads those states
// alone, SELECT_BENCH_MID=0 leaves out the middle page.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "db_manager.h"
#include "invoke/command.h"
#include "invoke/worker_thread.h"

namespace {

using orvel::Json;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Bench {
  orvel::CommandState state;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> opened;

  orvel::Reply call(const std::string& name, const Json& args) {
    orvel::Reply out{false, "no reply"};
    orvel::dispatch_command(
        name, args, [&](orvel::Reply r) { out = std::move(r); }, state);
    return out;
  }

  orvel::Reply must(const std::string& name, const Json& args) {
    orvel::Reply r = call(name, args);
    if (!r.ok) {
      std::fprintf(stderr, "%s failed: %s\n", name.c_str(), r.text.c_str());
      std::exit(1);
    }
    return r;
  }

  void console(const std::string& sql) {
    Json a = Json::object();
    a["query"] = sql;
    must("invoke_query_console", a);
  }

  // Any console statement drops what reads kept, so the next read of every state is cold.
  void forget() { console("SELECT 1"); }
};

struct Timed {
  orvel::Reply reply;
  double ms;
};

Timed timed_select(Bench& b, const Json& args) {
  auto start = Clock::now();
  orvel::Reply r = b.call("invoke_select", args);
  return Timed{std::move(r), ms_since(start)};
}

struct State {
  const char* name;
  Json order;
  Json filters;
};

Json select_args(const std::string& table, const std::vector<std::string>& columns,
                 std::uint64_t offset, const State& s) {
  Json a = Json::object();
  a["table"] = table;
  a["columns"] = columns;
  a["offset"] = offset;
  a["limit"] = 1000u;
  a["order"] = s.order;
  a["filters"] = s.filters;
  return a;
}

// The page statement's SQL for a state, as the Part writes it.
std::string page_sql(const std::string& t, const std::vector<std::string>& columns, const State& s,
                     std::uint64_t offset) {
  std::string sql = "SELECT id, ordinal";
  for (const auto& c : columns) sql += ", \"" + c + "\"";
  sql += " FROM " + t + " WHERE ";
  for (const auto& f : s.filters)
    sql += "\"" + f[0].get<std::string>() + "\" " + f[1].get<std::string>() + " " +
           f[2].get<std::string>() + " AND ";
  sql += "deleted_at IS NULL ORDER BY ";
  if (s.order.empty()) {
    sql += "ordinal";
  } else {
    bool first = true;
    for (auto it = s.order.begin(); it != s.order.end(); ++it) {
      sql += (first ? "\"" : ", \"") + it.key() + "\" " + it.value().get<std::string>();
      first = false;
    }
  }
  return sql + " LIMIT 1000 OFFSET " + std::to_string(offset);
}

// The page as the straightforward statements give it, and their time.
struct Straight {
  std::vector<std::int64_t> ids;
  std::vector<std::vector<std::string>> data;
  std::vector<double> positions;
  double ms = 0;
};

Straight straightforward(Bench& b, const std::string& t, const std::vector<std::string>& columns,
                         const State& s, std::uint64_t offset) {
  Straight out;
  auto start = Clock::now();
  auto r = orvel::with_store(b.state.db.connection, [&](orvel::LockedStore& store) -> orvel::Status {
    sqlite3* db = store.db;
    auto run = [&](const std::string& sql, auto&& row) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
        std::exit(1);
      }
      while (sqlite3_step(st) == SQLITE_ROW) row(st);
      sqlite3_finalize(st);
    };
    run("SELECT COUNT(*) FROM " + t + " WHERE deleted_at IS NULL;", [](sqlite3_stmt*) {});
    run(page_sql(t, columns, s, offset), [&](sqlite3_stmt* st) {
      out.ids.push_back(sqlite3_column_int64(st, 0));
      std::vector<std::string> row;
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const unsigned char* p = sqlite3_column_text(st, static_cast<int>(i) + 2);
        row.emplace_back(p ? reinterpret_cast<const char*>(p) : "");
      }
      out.data.push_back(std::move(row));
    });
    std::unordered_map<std::int64_t, double> wanted;
    for (auto id : out.ids) wanted.emplace(id, 0.0);
    run("SELECT id, ROW_NUMBER() OVER (ORDER BY ordinal ASC, id ASC) AS ordinal_id FROM " + t +
            " WHERE deleted_at IS NULL",
        [&](sqlite3_stmt* st) {
          auto it = wanted.find(sqlite3_column_int64(st, 0));
          if (it != wanted.end()) it->second = sqlite3_column_double(st, 1);
        });
    for (auto id : out.ids) out.positions.push_back(wanted[id]);
    return orvel::ok_status();
  });
  out.ms = ms_since(start);
  if (!r) std::exit(1);
  return out;
}

bool same_answer(const orvel::Reply& reply, const Straight& s) {
  if (!reply.ok) return false;
  Json j = orvel::parse_json(reply.text).value();
  return j["ids"] == Json(s.ids) && j["data"] == Json(s.data) && j["ordinals"] == Json(s.positions);
}

// Milliseconds of reading every row of `sql` on the store's connection.
double time_statement(Bench& b, const std::string& sql, bool sort_on_threads,
                      std::size_t* rows = nullptr) {
  double ms = 0;
  auto r = orvel::with_store(b.state.db.connection, [&](orvel::LockedStore& store) -> orvel::Status {
    sqlite3* db = store.db;
    int threads = -1;
    if (sort_on_threads) {
      sqlite3_exec(db, "PRAGMA temp_store = FILE", nullptr, nullptr, nullptr);
      threads = sqlite3_limit(db, SQLITE_LIMIT_WORKER_THREADS, 4);
    }
    auto start = Clock::now();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
      std::exit(1);
    }
    std::size_t n = 0;
    while (sqlite3_step(st) == SQLITE_ROW) ++n;
    sqlite3_finalize(st);
    ms = ms_since(start);
    if (rows) *rows = n;
    if (sort_on_threads) {
      sqlite3_limit(db, SQLITE_LIMIT_WORKER_THREADS, threads);
      sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    }
    return orvel::ok_status();
  });
  if (!r) std::exit(1);
  return ms;
}

// The resident set's growth over its level at the call of reset_peak (Linux: clear_refs 5
// resets the high-water mark).
long status_kb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return -1;
}
long reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_kb("VmRSS:");
}

// A blank sheet, then values written by one edit list, as the page would send it; the shadows
// indexed as an import indexes them; one row in a hundred deleted. Answers the table's name.
std::string build_sheet(Bench& b, std::uint64_t rows) {
  Json create = Json::object();
  create["column"] = 10u;
  // The blank sheet's one INSERT holds every row, which runs out of memory past a few million:
  // the rows beyond the first million are added by the console.
  create["record"] = std::min<std::uint64_t>(rows, 1000000);
  std::string table =
      orvel::parse_json(b.must("invoke_create_sheet", create).text).value().get<std::string>();
  {
    std::unique_lock<std::mutex> lock(b.mu);
    b.cv.wait(lock, [&] { return !b.opened.empty(); });
  }
  const std::string t = "\"" + table + "\"";
  if (rows > 1000000) {
    b.console("WITH RECURSIVE c(x) AS (SELECT 1000001 UNION ALL SELECT x + 1 FROM c WHERE x < " +
              std::to_string(rows) + ") INSERT INTO " + t + " (ordinal) SELECT x FROM c");
  }
  // Values modulo the prime 1,000,003: no equal keys up to a million rows, a few beyond.
  std::string fill = "UPDATE " + t + " SET col_1_real = (id * 7919) % 1000003";
  for (int n = 1; n <= 10; ++n) {
    std::string v = "((id * " + std::to_string(7919 + 2 * n) + ") % 1000003)";
    fill += ", col_" + std::to_string(n) + " = 'v" + std::to_string(n) + "-' || " + v;
    if (n > 1) fill += ", col_" + std::to_string(n) + "_real = " + v;
    fill += ", col_" + std::to_string(n) + "_date = 1600000000 + " + v + " * 60";
  }
  Json update = Json::object();
  update["table"] = table;
  update["list"] = {fill, "UPDATE " + t + " SET col_1 = col_1_real",
                    "UPDATE " + t + " SET deleted_at = 1700000000 WHERE id % 100 = 37"};
  b.must("invoke_update", update);
  for (int n = 1; n <= 10; ++n) {
    for (const char* suffix : {"_real", "_date"}) {
      std::string c = "col_" + std::to_string(n) + suffix;
      b.console("CREATE INDEX \"index_" + table + "_" + c + "\" ON " + t + " (\"" + c + "\")");
    }
  }
  return table;
}

// Copies the whole store to the file `path` (to_file) or the file's database into the store.
bool copy_database(Bench& b, const std::string& path, bool to_file) {
  bool done = false;
  auto r = orvel::with_store(b.state.db.connection, [&](orvel::LockedStore& store) -> orvel::Status {
    sqlite3* file = nullptr;
    if (sqlite3_open(path.c_str(), &file) == SQLITE_OK) {
      sqlite3* from = to_file ? store.db : file;
      sqlite3* into = to_file ? file : store.db;
      sqlite3_backup* copy = sqlite3_backup_init(into, "main", from, "main");
      if (copy != nullptr) {
        done = sqlite3_backup_step(copy, -1) == SQLITE_DONE;
        sqlite3_backup_finish(copy);
      }
    }
    sqlite3_close(file);
    return orvel::ok_status();
  });
  if (!to_file) b.forget();
  return r && done;
}

// The one sheet of a copied store.
std::string saved_table_name(Bench& b) {
  std::string name;
  auto r = orvel::with_store(b.state.db.connection, [&](orvel::LockedStore& store) -> orvel::Status {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(store.db,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE "
                       "'%ordinal%' LIMIT 1",
                       -1, &st, nullptr);
    if (st != nullptr && sqlite3_step(st) == SQLITE_ROW)
      name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return orvel::ok_status();
  });
  if (!r || name.empty()) {
    std::fprintf(stderr, "no sheet in the copied store\n");
    std::exit(1);
  }
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const std::string sections = argc > 2 ? argv[2] : "spn";
  const std::string memory_state = argc > 3 ? argv[3] : "";
  auto db = orvel::create_db_manager();
  if (!db) return 1;
  Bench b;
  b.state.db = std::move(db).value();
  b.state.app.emit = [&b](const std::string& event, const Json& payload) {
    std::lock_guard<std::mutex> g(b.mu);
    if (event == orvel::kEventOpen) b.opened.push_back(payload.get<std::string>());
    if (event == orvel::kEventError) std::fprintf(stderr, "worker: %s\n", payload.dump().c_str());
    b.cv.notify_all();
  };

  // The sheet: a blank sheet, then values written by one edit list, as the page would send it;
  // the shadows indexed as an import indexes them; one row in a hundred deleted.
  auto start = Clock::now();
  const char* saved_env = std::getenv("SELECT_BENCH_SHEET");
  const std::string saved =
      saved_env && *saved_env ? std::string(saved_env) + "." + std::to_string(rows) : "";
  std::string table;
  if (!saved.empty() && std::ifstream(saved).good() && copy_database(b, saved, false)) {
    table = saved_table_name(b);
    std::printf("copied %llu rows x 10 columns from %s in %.0f ms\n",
                static_cast<unsigned long long>(rows), saved.c_str(), ms_since(start));
  } else {
    table = build_sheet(b, rows);
    std::printf("built %llu rows x 10 columns (1%% deleted) in %.0f ms\n",
                static_cast<unsigned long long>(rows), ms_since(start));
    if (!saved.empty()) copy_database(b, saved, true);
  }
  const std::string t = "\"" + table + "\"";

  std::vector<std::string> columns;
  for (int n = 1; n <= 10; ++n) columns.push_back("col_" + std::to_string(n));
  const std::string half = std::to_string(500001);
  const State states[] = {
      {"unsorted", Json::object(), Json::array()},
      {"number asc", Json{{"col_2_real", "asc"}}, Json::array()},
      {"number desc", Json{{"col_2_real", "desc"}}, Json::array()},
      {"date asc", Json{{"col_3_date", "asc"}}, Json::array()},
      {"date desc", Json{{"col_3_date", "desc"}}, Json::array()},
      {"text asc", Json{{"col_4", "asc"}}, Json::array()},
      {"text desc", Json{{"col_4", "desc"}}, Json::array()},
      {"LIKE '%7%'", Json::object(), Json::array({Json::array({"col_5", "LIKE", "'%7%'"})})},
      {"number > half", Json::object(), Json::array({Json::array({"col_6_real", ">", half})})},
      {"LIKE + number", Json{{"col_2_real", "desc"}},
       Json::array({Json::array({"col_5", "LIKE", "'%7%'"})})},
      {"> half + text", Json{{"col_4", "asc"}},
       Json::array({Json::array({"col_6_real", ">", half})})},
  };

  if (sections.find('m') != std::string::npos) {
    // One cold read of one state in a process of its own, after the sheet's first read.
    for (const auto& s : states) {
      if (memory_state != s.name) continue;
      b.call("invoke_select", select_args(table, columns, 0, states[0]));
      b.forget();
      long before = reset_peak();
      Timed cold = timed_select(b, select_args(table, columns, 0, s));
      long peak = status_kb("VmHWM:");
      std::printf("memory %-14s rows %llu: cold read %.0f ms, peak +%ld MB over %ld MB\n", s.name,
                  static_cast<unsigned long long>(rows), cold.ms, (peak - before) / 1024,
                  before / 1024);
      return cold.reply.ok ? 0 : 1;
    }
    std::fprintf(stderr, "no state named \"%s\"\n", memory_state.c_str());
    return 1;
  }

  int mismatches = 0;
  if (sections.find('s') != std::string::npos) {
    // Per state, the first page: the straightforward statements twice (their spread is the
    // noise), the cold read twice or SELECT_BENCH_COLD times (the cache dropped before each),
    // the repeat read; then the middle page, by the statements and as a further read of the
    // state. The ratios take the fastest of each; the spread is the noise of the run.
    // SELECT_BENCH_STATES="name,name" reads those states alone.
    const char* colds_env = std::getenv("SELECT_BENCH_COLD");
    const int colds = colds_env != nullptr ? std::max(2, std::atoi(colds_env)) : 2;
    const char* only_env = std::getenv("SELECT_BENCH_STATES");
    const std::string only = only_env != nullptr ? std::string(",") + only_env + "," : "";
    std::printf("\n%-14s | %9s %9s | %9s %9s %8s | %9s %8s | %7s %7s %7s\n", "state", "plain ms",
                "plain2 ms", "cold min", "cold max", "again ms", "plain mid", "mid ms", "cold x",
                "again x", "mid x");
    for (const auto& s : states) {
      if (!only.empty() && only.find(std::string(",") + s.name + ",") == std::string::npos)
        continue;
      Json args = select_args(table, columns, 0, s);
      Straight p1 = straightforward(b, t, columns, s, 0);
      Straight p2 = straightforward(b, t, columns, s, 0);
      b.forget();
      Timed cold = timed_select(b, args);
      b.forget();
      Timed cold2 = timed_select(b, args);
      bool same_colds = cold2.reply.text == cold.reply.text;
      if (cold2.ms < cold.ms) std::swap(cold.ms, cold2.ms);
      for (int n = 2; n < colds; ++n) {
        b.forget();
        Timed more = timed_select(b, args);
        same_colds = same_colds && more.reply.text == cold.reply.text;
        cold.ms = std::min(cold.ms, more.ms);
        cold2.ms = std::max(cold2.ms, more.ms);
      }
      Timed again = timed_select(b, args);
      // A further page of the same state, after the cold read, which may have kept only the
      // state's first pages: this page then reads its ids again as far as itself
      // (SELECT_BENCH_MID=0 leaves it out: the statements take over a minute a state at 5M).
      const char* mid_env = std::getenv("SELECT_BENCH_MID");
      const bool with_mid = mid_env == nullptr || std::strcmp(mid_env, "0") != 0;
      Straight pm = with_mid ? straightforward(b, t, columns, s, rows / 2) : Straight{};
      Timed mid = with_mid ? timed_select(b, select_args(table, columns, rows / 2, s)) : Timed{};
      b.console("BEGIN");
      orvel::Reply inside = b.call("invoke_select", args);
      b.console("ROLLBACK");
      bool same = same_answer(cold.reply, p1) && same_colds &&
                  again.reply.text == cold.reply.text && inside.text == cold.reply.text &&
                  (!with_mid || same_answer(mid.reply, pm));
      if (!same) ++mismatches;
      const double plain = std::min(p1.ms, p2.ms);
      std::printf(
          "%-14s | %9.1f %9.1f | %9.1f %9.1f %8.2f | %9.1f %8.2f | %6.1fx %6.0fx %6.0fx%s\n",
          s.name, p1.ms, p2.ms, cold.ms, cold2.ms, again.ms, pm.ms, mid.ms, plain / cold.ms,
          plain / again.ms, pm.ms / mid.ms, same ? "" : "  ANSWERS DIFFER");
      std::fflush(stdout);
    }
  }

  if (sections.find('p') != std::string::npos) {
    // The candidate statements of a first read, each alone: the ranking of the sheet, and the
    // ids of each state (the page statement's WHERE and ORDER BY, or every row in key order).
    std::printf("\ncandidate plans (ms of the statement alone; temp_store as the read runs it)\n");
    auto twice = [&](const std::string& sql, bool threads) {
      return std::min(time_statement(b, sql, threads), time_statement(b, sql, threads));
    };
    double walk = twice("SELECT id FROM " + t + " WHERE +deleted_at IS NULL ORDER BY ordinal ASC, id ASC",
                        false);
    double cover = twice("SELECT id, ordinal FROM " + t + " ORDER BY ordinal ASC, id ASC", false) +
                   twice("SELECT id FROM " + t + " WHERE deleted_at IS NOT NULL", false);
    std::printf("%-14s  live rows by ordinal %8.1f | every row by ordinal index + deleted %8.1f\n",
                "ranking", walk, cover);
    std::printf("%-14s  %12s %12s %12s %12s\n", "state", "page stmt", "  +threads", "all rows",
                "  +threads");
    for (const auto& s : states) {
      if (s.order.empty() && s.filters.empty()) continue;
      std::string where, order;
      for (const auto& f : s.filters)
        where += "\"" + f[0].get<std::string>() + "\" " + f[1].get<std::string>() + " " +
                 f[2].get<std::string>() + " AND ";
      for (auto it = s.order.begin(); it != s.order.end(); ++it)
        order += "\"" + it.key() + "\" " + it.value().get<std::string>() + ", ";
      std::string present = "SELECT id FROM " + t + " WHERE " + where + "deleted_at IS NULL ORDER BY " +
                            (order.empty() ? "ordinal" : order.substr(0, order.size() - 2));
      std::string every = "SELECT id FROM " + t +
                          (where.empty() ? "" : " WHERE " + where.substr(0, where.size() - 5)) +
                          " ORDER BY " + (order.empty() ? "ordinal, " : order) + "id ASC";
      std::printf("%-14s  %12.1f %12.1f %12.1f %12.1f\n", s.name, twice(present, false),
                  twice(present, true), twice(every, false), twice(every, true));
      std::fflush(stdout);
    }
  }

  if (sections.find('n') != std::string::npos) {
    // Neighbour keys where one search per row is slow: every row one ordinal, then no index.
    const std::uint64_t n = std::min<std::uint64_t>(rows, 300000);
    Json blank = Json::object();
    blank["column"] = 10u;
    blank["record"] = n;
    const std::size_t opened_before = b.opened.size();
    std::string same_table =
        orvel::parse_json(b.must("invoke_create_sheet", blank).text).value().get<std::string>();
    {
      std::unique_lock<std::mutex> lock(b.mu);
      b.cv.wait(lock, [&] { return b.opened.size() > opened_before; });
    }
    const std::string same = "\"" + same_table + "\"";
    b.console("UPDATE " + same + " SET ordinal = 1, col_4 = 'v' || (id % 1000)");
    std::printf("\n%llu rows, all one ordinal   %10s %10s %10s %14s %12s\n",
                static_cast<unsigned long long>(n), "cold ms", "again ms", "in tx ms",
                "positions ms", "plain ms");
    for (const char* how : {"with ordinal index", "index dropped"}) {
      if (std::strcmp(how, "index dropped") == 0)
        b.console("DROP INDEX \"" + same_table + "_ordinal_index\"");
      for (const State& s : {states[0], states[5]}) {
        Json args = select_args(same_table, columns, n / 2, s);
        b.forget();
        Timed cold = timed_select(b, args);
        Timed again = timed_select(b, args);
        b.console("BEGIN");
        Timed inside = timed_select(b, args);
        b.console("ROLLBACK");
        Straight plain = straightforward(b, same, columns, s, n / 2);
        double positions = time_statement(
            b,
            "SELECT id, ROW_NUMBER() OVER (ORDER BY ordinal ASC, id ASC) AS ordinal_id FROM " +
                same + " WHERE deleted_at IS NULL",
            false);
        bool same = same_answer(cold.reply, plain) && again.reply.text == cold.reply.text &&
                    inside.reply.text == cold.reply.text;
        if (!same) ++mismatches;
        std::printf("%-18s %-10s %10.1f %10.2f %10.1f %14.1f %12.1f%s\n", how, s.name, cold.ms,
                    again.ms, inside.ms, positions, plain.ms, same ? "" : "  ANSWERS DIFFER");
      }
    }
  }

  std::printf("%s\n", mismatches == 0 ? "all answers identical" : "SOME ANSWERS DIFFER");
  return mismatches == 0 ? 0 : 2;
}
