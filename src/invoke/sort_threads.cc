/*
 * Readies a connection for one big sort and then restores it. Begin returns the earlier thread
 * limit and whether temporary storage was switched, and end needs both.
 */
#include "invoke/sort_threads.h"

#include <algorithm>
#include <thread>

namespace orvel {
namespace {

bool int_value(sqlite3* db, const char* sql, int& out) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return false;
  const bool ok = sqlite3_step(stmt) == SQLITE_ROW;
  if (ok) out = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  return ok;
}

}  // namespace

SortSettings begin_threaded_sort(sqlite3* db) {
  int store = 0, temp_objects = 1;
  // Each check short-circuits the next. Storage switches only if temp_store reads 2 (memory),
  // there are no temporary objects and no transaction is open. temp_objects starts at 1, so a
  // failed count counts as not empty.
  const bool switched =
      int_value(db, "PRAGMA temp_store", store) && store == 2 &&
      int_value(db, "SELECT count(*) FROM temp.sqlite_schema", temp_objects) && temp_objects == 0 &&
      sqlite3_get_autocommit(db) != 0 &&
      sqlite3_exec(db, "PRAGMA temp_store = FILE", nullptr, nullptr, nullptr) == SQLITE_OK;
  const unsigned cores = std::thread::hardware_concurrency();
  // sqlite3_limit answers the earlier limit while setting the new one. For example, 8 cores give
  // 4, and 0 (unknown) gives 1.
  const int threads =
      sqlite3_limit(db, SQLITE_LIMIT_WORKER_THREADS, static_cast<int>(std::clamp(cores, 1u, 4u)));
  return SortSettings{switched, threads};
}

bool end_threaded_sort(sqlite3* db, const SortSettings& settings) {
  sqlite3_limit(db, SQLITE_LIMIT_WORKER_THREADS, settings.threads);
  if (settings.store_switched) {
    (void)sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
  }
  return settings.store_switched;
}

}  // namespace orvel
