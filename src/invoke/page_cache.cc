#include "invoke/page_cache.h"

#include <algorithm>

#include "base/sql_text.h"

namespace orvel {
namespace {

constexpr char kClientDataName[] = "orvel.page_cache";
constexpr std::size_t kMaxViews = 8;
constexpr std::size_t kMaxSheets = 32;

struct DatabaseState {
  std::int64_t total_changes = -1;
  std::int64_t schema_version = -1;
  std::int64_t data_version = -1;
  bool operator==(const DatabaseState&) const = default;
};

struct PageCache {
  DatabaseState state;
  std::map<std::string, SheetCache> sheets;
};

void delete_cache(void* p) { delete static_cast<PageCache*>(p); }

bool pragma_value(sqlite3* db, const char* sql, std::int64_t& out) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return false;
  Stmt stmt(raw);
  if (sqlite3_step(raw) != SQLITE_ROW) return false;
  out = sqlite3_column_int64(raw, 0);
  return true;
}

bool current_state(sqlite3* db, DatabaseState& s) {
  s.total_changes = sqlite3_total_changes64(db);
  return pragma_value(db, "PRAGMA main.schema_version", s.schema_version) &&
         pragma_value(db, "PRAGMA main.data_version", s.data_version);
}

// Reads column 0 of every row of `sql` as an integer id.
bool read_ids(sqlite3* db, const std::string& sql, std::vector<std::int64_t>& ids) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
    return false;
  Stmt stmt(raw);
  if (raw == nullptr || sqlite3_bind_parameter_count(raw) != 0) return false;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    if (sqlite3_column_type(raw, 0) != SQLITE_INTEGER) return false;
    ids.push_back(sqlite3_column_int64(raw, 0));
  }
  return rc == SQLITE_DONE;
}

}  // namespace

SheetCache* page_cache_for(sqlite3* db, const std::string& table) {
  if (!sqlite3_get_autocommit(db)) return nullptr;
  DatabaseState now;
  if (!current_state(db, now)) return nullptr;
  auto* cache = static_cast<PageCache*>(sqlite3_get_clientdata(db, kClientDataName));
  if (cache == nullptr) {
    cache = new PageCache;
    if (sqlite3_set_clientdata(db, kClientDataName, cache, delete_cache) != SQLITE_OK)
      return nullptr;  // SQLite has already freed it through delete_cache
  }
  if (!(cache->state == now)) {
    cache->sheets.clear();
    cache->state = now;
  }
  if (cache->sheets.size() >= kMaxSheets && cache->sheets.count(table) == 0) cache->sheets.clear();
  return &cache->sheets[table];
}

void forget_page_cache(sqlite3* db) {
  if (db != nullptr) sqlite3_set_clientdata(db, kClientDataName, nullptr, nullptr);
}

bool fill_positions(sqlite3* db, const std::string& table, SheetCache& cache) {
  if (cache.has_positions) return true;
  if (cache.positions_failed) return false;
  cache.positions_failed = true;
  std::vector<std::int64_t> ids;
  // The unary plus keeps the planner off the deleted_at index, which would leave every live
  // row to be sorted; walking the ordinal index yields them already in display order.
  if (!read_ids(db,
                "SELECT id FROM " + quote_ident(table) +
                    " WHERE +deleted_at IS NULL ORDER BY ordinal ASC, id ASC",
                ids))
    return false;
  if (ids.size() >= UINT32_MAX) return false;

  std::vector<std::uint32_t> dense;
  std::vector<std::pair<std::int64_t, std::uint32_t>> sparse;
  auto [lo, hi] = std::minmax_element(ids.begin(), ids.end());
  if (ids.empty() || (*lo >= 0 && *hi <= static_cast<std::int64_t>(2 * ids.size() + 1024))) {
    dense.assign(ids.empty() ? 0 : static_cast<std::size_t>(*hi) + 1, 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      auto& slot = dense[static_cast<std::size_t>(ids[i])];
      if (slot != 0) return false;  // an id twice: no single position to give it
      slot = static_cast<std::uint32_t>(i + 1);
    }
  } else {
    sparse.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
      sparse.emplace_back(ids[i], static_cast<std::uint32_t>(i + 1));
    std::sort(sparse.begin(), sparse.end());
    for (std::size_t i = 1; i < sparse.size(); ++i) {
      if (sparse[i].first == sparse[i - 1].first) return false;
    }
  }
  cache.display_ids = std::move(ids);
  cache.dense = std::move(dense);
  cache.sparse = std::move(sparse);
  cache.has_positions = true;
  cache.positions_failed = false;
  return true;
}

std::uint32_t position_of(const SheetCache& cache, std::int64_t id) {
  if (!cache.sparse.empty()) {
    auto it = std::lower_bound(cache.sparse.begin(), cache.sparse.end(),
                               std::pair<std::int64_t, std::uint32_t>(id, 0));
    return it != cache.sparse.end() && it->first == id ? it->second : 0;
  }
  if (id < 0 || static_cast<std::uint64_t>(id) >= cache.dense.size()) return 0;
  return cache.dense[static_cast<std::size_t>(id)];
}

const std::vector<std::int64_t>* view_ids(sqlite3* db, SheetCache& cache, const std::string& body) {
  for (auto it = cache.views.begin(); it != cache.views.end(); ++it) {
    if (it->first != body) continue;
    cache.views.splice(cache.views.begin(), cache.views, it);
    return &cache.views.front().second;
  }
  std::vector<std::int64_t> ids;
  if (!read_ids(db, "SELECT id" + body, ids)) return nullptr;
  cache.views.emplace_front(body, std::move(ids));
  if (cache.views.size() > kMaxViews) cache.views.pop_back();
  return &cache.views.front().second;
}

}  // namespace orvel
