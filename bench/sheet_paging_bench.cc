// The core's share of a paging click in the sheet view: one invoke_select of the next page on
// a sheet of 1,000,000 rows, answer written as the page receives it, for pages of 1,000 and
// 50,000 rows. The grid's painting in the web view comes on top of these figures.
//
//   sheet-paging-bench [rows]      (default 1,000,000 rows of 5 columns)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db_manager.h"
#include "invoke/command.h"

namespace {

using orvel::Json;
using Clock = std::chrono::steady_clock;

orvel::Reply call(orvel::CommandState& state, const std::string& name, const Json& args) {
  orvel::Reply out{false, "no reply"};
  orvel::dispatch_command(
      name, args, [&](orvel::Reply r) { out = std::move(r); }, state);
  if (!out.ok) {
    std::fprintf(stderr, "%s failed: %s\n", name.c_str(), out.text.c_str());
    std::exit(1);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  auto db = orvel::create_db_manager();
  if (!db) return 1;
  orvel::CommandState state;
  state.db = std::move(db).value();
  state.app.emit = [](const std::string&, const Json&) {};
  std::string cols, values, shadows;
  for (int c = 1; c <= 5; ++c) {
    cols += ", col_" + std::to_string(c) + " TEXT, col_" + std::to_string(c) + "_real REAL, col_" +
            std::to_string(c) + "_date INTEGER";
    values += ", 'cell ' || (x * " + std::to_string(c) + ")";
    shadows += ", col_" + std::to_string(c);
  }
  call(state, "invoke_query_console",
       {{"query",
         "CREATE TABLE \"P\" (id INTEGER PRIMARY KEY AUTOINCREMENT, ordinal REAL, "
         "deleted_at INTEGER DEFAULT NULL" +
             cols + ")"}});
  call(
      state, "invoke_query_console",
      {{"query", "INSERT INTO \"P\" (ordinal" + shadows +
                     ") WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
                     std::to_string(rows) + ") SELECT x" + values + " FROM n"}});
  // The indexes of a real sheet table: the planner's choices depend on all three.
  for (const char* index : {"CREATE INDEX \"P_index\" ON \"P\" (id)",
                            "CREATE INDEX \"P_ordinal_index\" ON \"P\" (ordinal)",
                            "CREATE INDEX \"P_deleted_at_index\" ON \"P\" (deleted_at)"})
    call(state, "invoke_query_console", {{"query", index}});

  Json columns = Json::array({"col_1", "col_2", "col_3", "col_4", "col_5"});
  for (std::uint64_t limit : {1000u, 50000u}) {
    double worst = 0, sum = 0;
    const int clicks = 5;
    for (int i = 0; i <= clicks; ++i) {
      Json args = {{"table", "P"},   {"columns", columns},      {"offset", limit * i},
                   {"limit", limit}, {"order", Json::object()}, {"filters", Json::array()}};
      auto start = Clock::now();
      orvel::Reply r = call(state, "invoke_select", args);
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      if (i == 0) {
        std::printf("page of %6llu: first read %.1f ms (%zu bytes)\n",
                    static_cast<unsigned long long>(limit), ms, r.text.size());
        continue;
      }
      sum += ms;
      if (ms > worst) worst = ms;
    }
    std::printf("page of %6llu: next page %.1f ms mean, %.1f ms worst over %d clicks\n",
                static_cast<unsigned long long>(limit), sum / clicks, worst, clicks);
  }
  return 0;
}
