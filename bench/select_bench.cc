// Page reads of a large sheet through the command layer: each page as invoke_select answers it
// after the sheet's first read, against the same page read by the straightforward statements
// alone (a live row count, the page statement and a numbering of the whole sheet per read).
// The straightforward reads run inside a console transaction, where nothing kept from earlier
// reads is used. Every answer of the two ways is compared, error texts included.
//
//   select-bench [rows]      (default 1,000,000 rows of 10 columns)
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "invoke/command.h"
#include "invoke/worker_thread.h"

namespace {

using orvel::Json;
using Clock = std::chrono::steady_clock;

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
};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Timed {
  orvel::Reply reply;
  double ms;
};

Timed timed_select(Bench& b, const Json& args) {
  auto start = Clock::now();
  orvel::Reply r = b.call("invoke_select", args);
  return Timed{std::move(r), ms_since(start)};
}

Json select_args(const std::string& table, const std::vector<std::string>& columns,
                 std::uint64_t offset, const Json& order, const Json& filters) {
  Json a = Json::object();
  a["table"] = table;
  a["columns"] = columns;
  a["offset"] = offset;
  a["limit"] = 1000u;
  a["order"] = order;
  a["filters"] = filters;
  return a;
}

Json console_args(const std::string& sql) {
  Json a = Json::object();
  a["query"] = sql;
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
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

  // The sheet: a blank sheet, then values written by one edit list, as the page would send it.
  auto start = Clock::now();
  Json create = Json::object();
  create["column"] = 10u;
  create["record"] = rows;
  std::string table =
      orvel::parse_json(b.must("invoke_create_sheet", create).text).value().get<std::string>();
  {
    std::unique_lock<std::mutex> lock(b.mu);
    b.cv.wait(lock, [&] { return !b.opened.empty(); });
  }
  const std::string t = "\"" + table + "\"";
  // col_1_real is a permutation of the ids (1,000,003 is prime), so a sort by it has no ties.
  std::string fill = "UPDATE " + t + " SET col_1_real = (id * 7919) % 1000003";
  for (int n = 1; n <= 10; ++n) {
    std::string v = "((id * " + std::to_string(7919 + 2 * n) + ") % 1000003)";
    fill += ", col_" + std::to_string(n) + " = 'v" + std::to_string(n) + "-' || " + v;
    if (n > 1) fill += ", col_" + std::to_string(n) + "_real = " + v;
  }
  Json update = Json::object();
  update["table"] = table;
  update["list"] = {fill, "UPDATE " + t + " SET col_1 = col_1_real"};
  b.must("invoke_update", update);
  // The number shadows indexed as an import indexes them.
  for (int n = 1; n <= 10; ++n) {
    std::string c = "col_" + std::to_string(n) + "_real";
    b.must("invoke_query_console", console_args("CREATE INDEX \"index_" + table + "_" + c +
                                                "\" ON " + t + " (\"" + c + "\")"));
  }
  std::printf("built %llu rows x 10 columns in %.0f ms\n", static_cast<unsigned long long>(rows),
              ms_since(start));

  std::vector<std::string> columns;
  for (int n = 1; n <= 10; ++n) columns.push_back("col_" + std::to_string(n));
  struct Mode {
    const char* name;
    Json order;
    Json filters;
  } modes[] = {
      {"unsorted", Json::object(), Json::array()},
      {"sorted col_1_real", Json{{"col_1_real", "desc"}}, Json::array()},
      // Every row matches the first pattern, about half of them the second.
      {"LIKE '%-%'", Json::object(), Json::array({Json::array({"col_2", "LIKE", "'%-%'"})})},
      {"LIKE '%7%'", Json::object(), Json::array({Json::array({"col_2", "LIKE", "'%7%'"})})},
  };
  const std::uint64_t offsets[] = {0, rows / 2, rows > 1000 ? rows - 1000 : 0};

  // The straightforward answers and times, inside a transaction.
  std::vector<Timed> plain;
  b.must("invoke_query_console", console_args("BEGIN"));
  for (const auto& m : modes) {
    for (auto o : offsets)
      plain.push_back(timed_select(b, select_args(table, columns, o, m.order, m.filters)));
  }
  b.must("invoke_query_console", console_args("ROLLBACK"));

  // "cold": the first request of that page; "again": the same request once more. The first
  // page of a mode pays for what that sort or filter keeps; the very first, for the sheet's.
  int mismatches = 0;
  std::printf("%-18s %9s %10s %10s %10s %9s\n", "page", "offset", "cold ms", "again ms", "plain ms",
              "ratio");
  std::size_t k = 0;
  for (const auto& m : modes) {
    for (auto o : offsets) {
      Json args = select_args(table, columns, o, m.order, m.filters);
      Timed cold = timed_select(b, args);
      Timed again = timed_select(b, args);
      const Timed& p = plain[k++];
      bool same = cold.reply.ok && p.reply.ok && cold.reply.text == p.reply.text &&
                  again.reply.text == p.reply.text;
      if (!cold.reply.ok) std::fprintf(stderr, "failed: %s\n", cold.reply.text.c_str());
      if (!same) ++mismatches;
      std::printf("%-18s %9llu %10.2f %10.2f %10.1f %8.0fx%s\n", m.name,
                  static_cast<unsigned long long>(o), cold.ms, again.ms, p.ms, p.ms / cold.ms,
                  same ? "" : "  ANSWERS DIFFER");
    }
  }

  // Failures answer alike too: a page that holds a BLOB cell, and a statement that can't be
  // prepared.
  b.must("invoke_query_console", console_args("UPDATE " + t + " SET col_10 = x'00' WHERE id = " +
                                              std::to_string(rows / 3 + 7)));
  Json bad_cell = select_args(table, columns, rows / 3, Json::object(), Json::array());
  Json bad_sql = select_args(table, {}, 0, Json::object(), Json::array());
  for (const Json& args : {bad_cell, bad_sql}) {
    Timed fast = timed_select(b, args);
    fast = timed_select(b, args);
    b.must("invoke_query_console", console_args("BEGIN"));
    Timed slow = timed_select(b, args);
    b.must("invoke_query_console", console_args("ROLLBACK"));
    bool same = !fast.reply.ok && fast.reply.text == slow.reply.text;
    if (!same) ++mismatches;
    std::printf("error page: %s%s\n", fast.reply.text.substr(0, 60).c_str(),
                same ? "" : "  ANSWERS DIFFER");
  }
  std::printf("%s\n", mismatches == 0 ? "all answers identical" : "SOME ANSWERS DIFFER");
  return mismatches == 0 ? 0 : 2;
}
