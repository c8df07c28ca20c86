#include "invoke/page_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "base/side_by_side.h"
#include "base/sql_text.h"
#include "invoke/sort_threads.h"
#include "invoke/text_sort.h"

namespace orvel {
namespace {

constexpr char kClientDataName[] = "orvel.page_cache";
constexpr std::size_t kMaxViews = 8;
constexpr std::size_t kMaxSheets = 32;
// The memory a text sort may take in the core beside the ids it answers (16 bytes a row and
// the longer keys: some seven million rows); a larger sheet's sort is SQLite's, on files.
constexpr std::size_t kTextSortBudget = std::size_t{128} << 20;
// How many ids a read that may stop early keeps past the page asked for, at most (and at most
// a sixteenth of the sheet): some sixty pages of a thousand rows, which a walk of a sort key's
// index reads in a few milliseconds.
constexpr std::size_t kKeptPastPage = std::size_t{1} << 16;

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
// `sql` prepared as a statement without parameters; null when it isn't one.
Stmt prepare_id_query(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
    return nullptr;
  Stmt stmt(raw);
  if (raw == nullptr || sqlite3_bind_parameter_count(raw) != 0) return nullptr;
  return stmt;
}

// The deleted rows' ids: a bitmap where they are compact, else a sorted list.
struct DeletedIds {
  std::size_t count = 0;
  std::vector<bool> marked;
  LargeVector<std::int64_t> sorted;

  bool contains(std::int64_t id) const {
    if (!marked.empty())
      return id >= 0 && static_cast<std::uint64_t>(id) < marked.size() &&
             marked[static_cast<std::size_t>(id)];
    return std::binary_search(sorted.begin(), sorted.end(), id);
  }
};

// Which ids a read keeps: every one, those not `deleted`, or the live ones of `ranked`.
struct KeepId {
  const DeletedIds* deleted = nullptr;
  const SheetCache* ranked = nullptr;

  bool operator()(std::int64_t id) const {
    if (deleted != nullptr) return !deleted->contains(id);
    return ranked == nullptr || is_live(*ranked, id);
  }
};

// How far a read in the state's order may go: it stops once `rows` ids are kept (0: never),
// when SQLite gave the first of them without sorting anything, as it does when it walks an
// index in that order; then `stopped` is set. Once SQLite has sorted, every row is as good as
// read already, and a shorter read would only make a later one sort again.
struct ReadLimit {
  std::size_t rows = 0;
  bool stopped = false;
};

// The rows of a statement that yields ids, stepped one by one under a `limit` (none: null).
struct IdRows {
  Stmt stmt;
  ReadLimit* limit = nullptr;
  std::size_t stop_at = 0;  // set once the first row is out; 0: never
  bool first = true;
  int rc = SQLITE_OK;

  // Steps to the next row; false at the end or on a failure (see done).
  bool next() {
    rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW) return false;
    if (first) {
      first = false;
      if (limit != nullptr && limit->rows != 0 &&
          sqlite3_stmt_status(stmt.get(), SQLITE_STMTSTATUS_SORT, 0) == 0)
        stop_at = limit->rows;
    }
    return true;
  }
  // Whether the read stops here, `kept` ids kept; the limit then tells it stopped.
  bool stop_with(std::size_t kept) {
    if (stop_at == 0 || kept < stop_at) return false;
    limit->stopped = true;
    return true;
  }
  bool done() const { return rc == SQLITE_DONE; }
};

bool read_ids(sqlite3* db, const std::string& sql, LargeVector<std::int64_t>& ids,
              std::size_t expected = 0, const KeepId& keep = {}, ReadLimit* limit = nullptr) {
  IdRows rows{prepare_id_query(db, sql), limit};
  sqlite3_stmt* raw = rows.stmt.get();
  if (raw == nullptr) return false;
  ids.reserve(expected);
  // Through the column's value: one call into the statement a column instead of two, a
  // measurable share of reading millions of ids. (Such a value is safe to read here, where the
  // store's lock keeps every other thread off the connection.)
  while (rows.next()) {
    sqlite3_value* value = sqlite3_column_value(raw, 0);
    if (sqlite3_value_type(value) != SQLITE_INTEGER) return false;
    const std::int64_t id = sqlite3_value_int64(value);
    if (!keep(id)) continue;
    ids.push_back(id);
    if (rows.stop_with(ids.size())) return true;
  }
  return rows.done();
}

// Reads (key, id) rows in descending order of both into `ids` in descending key order, ties by
// ascending id: each run of equal keys is turned around as it ends, so only the run's key is
// kept. False when a key is a text or blob, or integers and reals are mixed, where equal keys
// are not told by comparing the values here as SQLite would. A read that stops early (`limit`)
// stops where a run ends, after the row that begins the next one has been checked: every key
// after it is lower, so the ids kept are the first of the whole read.
bool read_ids_descending(sqlite3* db, const std::string& sql, std::size_t expected,
                         const KeepId& keep, LargeVector<std::int64_t>& ids, ReadLimit* limit) {
  IdRows rows{prepare_id_query(db, sql), limit};
  sqlite3_stmt* raw = rows.stmt.get();
  if (raw == nullptr) return false;
  ids.reserve(expected);
  // The NULL keys come last, one run; a number key is kept as its bits, all of the one number
  // kind that every non-NULL key must share.
  int kind = SQLITE_NULL;
  int run_kind = SQLITE_NULL;
  std::int64_t run_bits = 0;
  std::size_t run_start = 0;
  auto end_run = [&] {
    std::reverse(ids.begin() + static_cast<std::ptrdiff_t>(run_start), ids.end());
    run_start = ids.size();
  };
  while (rows.next()) {
    sqlite3_value* id_value = sqlite3_column_value(raw, 1);
    if (sqlite3_value_type(id_value) != SQLITE_INTEGER) return false;
    sqlite3_value* key = sqlite3_column_value(raw, 0);
    const int k = sqlite3_value_type(key);
    std::int64_t bits = 0;
    if (k == SQLITE_INTEGER) {
      bits = sqlite3_value_int64(key);
    } else if (k == SQLITE_FLOAT) {
      double d = sqlite3_value_double(key);
      if (d == 0) d = 0;  // -0.0 and 0.0 are one key
      std::memcpy(&bits, &d, sizeof bits);
    } else if (k != SQLITE_NULL) {
      return false;
    }
    if (k != SQLITE_NULL) {
      if (run_kind == SQLITE_NULL && ids.size() > run_start) return false;  // NULLs not last
      if (kind != SQLITE_NULL && kind != k) return false;
      kind = k;
    }
    const std::int64_t id = sqlite3_value_int64(id_value);
    if (!keep(id)) continue;
    if (ids.size() > run_start && (k != run_kind || bits != run_bits)) {
      end_run();
      if (rows.stop_with(ids.size())) return true;
    }
    run_kind = k;
    run_bits = bits;
    ids.push_back(id);
  }
  if (!rows.done()) return false;
  end_run();
  return true;
}

// Lets SQLite sort the way a deferred index of the import is built (sort_threads.h).
bool read_ids_sorting_on_threads(sqlite3* db, const std::string& sql, std::size_t expected,
                                 const KeepId& keep, LargeVector<std::int64_t>& ids,
                                 ReadLimit* limit) {
  const SortSettings settings = begin_threaded_sort(db);
  bool read = read_ids(db, sql, ids, expected, keep, limit);
  if (end_threaded_sort(db, settings) && !read) {
    // Temporary files may be out of reach; the sort in memory still answers.
    ids.clear();
    read = read_ids(db, sql, ids, expected, keep, limit);
  }
  return read;
}

// `all_rows`, where known, sizes the bitmap as the sheet's own ids would be.
bool read_deleted(sqlite3* db, const std::string& t, std::size_t all_rows, DeletedIds& out) {
  if (!read_ids(db, "SELECT id FROM " + t + " WHERE deleted_at IS NOT NULL", out.sorted))
    return false;
  out.count = out.sorted.size();
  if (out.sorted.empty()) return true;
  auto [lo, hi] = std::minmax_element(out.sorted.begin(), out.sorted.end());
  const std::size_t rows = std::max(all_rows, out.sorted.size());
  if (*lo >= 0 && *hi <= static_cast<std::int64_t>(2 * rows + (std::size_t{1} << 20))) {
    out.marked.assign(static_cast<std::size_t>(*hi) + 1, false);
    for (auto id : out.sorted) out.marked[static_cast<std::size_t>(id)] = true;
    out.sorted = {};
  } else {
    std::sort(out.sorted.begin(), out.sorted.end());
  }
  return true;
}

// The positions of the live ids, `ids` in display order, as the cache keeps them; built without
// the connection, so that a helper thread can build them while the connection reads on. False
// for an id twice, which has no single position.
struct Positions {
  LargeVector<std::uint32_t> dense;
  std::vector<bool> live;
  LargeVector<std::pair<std::int64_t, std::uint32_t>> sparse;
};

bool build_positions(const LargeVector<std::int64_t>& ids, Positions& out) {
  if (ids.size() >= UINT32_MAX) return false;
  auto [lo, hi] = std::minmax_element(ids.begin(), ids.end());
  if (ids.empty() || (*lo >= 0 && *hi <= static_cast<std::int64_t>(2 * ids.size() + 1024))) {
    out.dense.assign(ids.empty() ? 0 : static_cast<std::size_t>(*hi) + 1, 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      auto& slot = out.dense[static_cast<std::size_t>(ids[i])];
      if (slot != 0) return false;
      slot = static_cast<std::uint32_t>(i + 1);
    }
    out.live.assign(out.dense.size(), false);
    for (auto id : ids) out.live[static_cast<std::size_t>(id)] = true;
  } else {
    out.sparse.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i)
      out.sparse.emplace_back(ids[i], static_cast<std::uint32_t>(i + 1));
    std::sort(out.sparse.begin(), out.sparse.end());
    for (std::size_t i = 1; i < out.sparse.size(); ++i) {
      if (out.sparse[i].first == out.sparse[i - 1].first) return false;
    }
  }
  return true;
}

// Ranks the live rows of `table` into `cache` (fill_positions). `meanwhile`, when given, runs on
// this thread once the ids are read, while a helper thread builds their positions, and may
// test a live id only through `deleted`; the answer is false when either fails.
bool rank_rows(sqlite3* db, const std::string& table, SheetCache& cache, DeletedIds& deleted,
               const std::function<bool()>& meanwhile) {
  if (cache.has_positions) return !meanwhile || meanwhile();
  if (cache.positions_failed) return false;
  cache.positions_failed = true;
  const std::string t = quote_ident(table);
  // Every row, live or not, read from the ordinal index alone (it holds the id), less the
  // deleted ones read as a range of the deleted_at index: asking for live rows here instead
  // would look up every row in the table, which is most of the cost on a wide sheet.
  if (!read_deleted(db, t, cache.all_rows, deleted)) return false;
  LargeVector<std::int64_t> ids;
  if (!read_ids(db, "SELECT id FROM " + t + " ORDER BY ordinal ASC, id ASC", ids,
                cache.has_total ? static_cast<std::size_t>(cache.total) : 0,
                deleted.count == 0 ? KeepId{} : KeepId{&deleted, nullptr}))
    return false;
  const std::size_t all_rows = ids.size() + deleted.count;

  Positions positions;
  bool built = false;
  bool read = true;
  if (!meanwhile) {
    built = build_positions(ids, positions);
  } else {
    run_side_by_side(2, [&](std::size_t part) {
      if (part == 0) {
        read = meanwhile();
      } else {
        built = build_positions(ids, positions);
      }
    });
  }
  if (!built) return false;
  cache.display_ids = std::move(ids);
  cache.all_rows = all_rows;
  cache.live = std::move(positions.live);
  cache.dense = std::move(positions.dense);
  cache.sparse = std::move(positions.sparse);
  cache.has_positions = true;
  cache.positions_failed = false;
  return read;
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
  DeletedIds deleted;
  return rank_rows(db, table, cache, deleted, nullptr);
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

bool is_live(const SheetCache& cache, std::int64_t id) {
  if (cache.sparse.empty()) {
    return id >= 0 && static_cast<std::uint64_t>(id) < cache.live.size() &&
           cache.live[static_cast<std::size_t>(id)];
  }
  return position_of(cache, id) != 0;
}

std::pair<std::int64_t, std::int64_t> display_neighbours(const SheetCache& cache, std::int64_t id) {
  std::uint32_t position = position_of(cache, id);
  if (position == 0) return {0, 0};
  const auto& ids = cache.display_ids;
  return {position > 1 ? ids[position - 2] : 0, position < ids.size() ? ids[position] : 0};
}

const KeptView* view_ids(sqlite3* db, const std::string& table, SheetCache& cache,
                         const ViewQuery& query, std::size_t wanted) {
  for (auto it = cache.views.begin(); it != cache.views.end(); ++it) {
    if (it->key != query.key) continue;
    if (!it->complete && it->ids.size() < wanted) {
      // Read again, at least twice as far: paging on through a state reads its ids about twice
      // over in all, and a page deep in it reads them about as far as that page.
      wanted = std::max(wanted, 2 * it->ids.size());
      cache.views.erase(it);
      break;
    }
    cache.views.splice(cache.views.begin(), cache.views, it);
    return &cache.views.front();
  }
  // A little past the page, so that the pages after it are kept too.
  ReadLimit limit;
  if (wanted != 0 && !query.display_order) {
    const std::size_t more = std::min<std::size_t>(cache.all_rows / 16, kKeptPastPage);
    if (wanted < cache.all_rows && more < cache.all_rows - wanted) limit.rows = wanted + more;
  }
  LargeVector<std::int64_t> ids;
  bool read = false;
  if (!query.text_column.empty()) {
    // A text sort takes its memory and gives it back before the ranking takes its own.
    read = read_ids_text_sorted(db, query.text_table, query.text_column, query.text_descending,
                                cache.all_rows, kTextSortBudget, ids);
    if (read) {
      if (!fill_positions(db, table, cache)) return nullptr;
      if (query.drop_deleted)
        std::erase_if(ids, [&](std::int64_t id) { return !is_live(cache, id); });
    } else {
      ids.clear();
    }
  }
  if (!read) {
    // The ids are read while the positions of a sheet not ranked yet are built beside them; a
    // deleted row is dropped as it comes (every id read is a row of the sheet).
    DeletedIds deleted;
    KeepId keep;
    if (query.drop_deleted) {
      keep = cache.has_positions ? KeepId{nullptr, &cache} : KeepId{&deleted, nullptr};
    }
    auto read_view = [&] {
      if (!query.descending_sql.empty() &&
          read_ids_descending(db, query.descending_sql, cache.all_rows, keep, ids, &limit))
        return true;
      ids.clear();
      return query.sort_on_threads
                 ? read_ids_sorting_on_threads(db, query.sql, cache.all_rows, keep, ids, &limit)
                 : read_ids(db, query.sql, ids, 0, keep, &limit);
    };
    if (!rank_rows(db, table, cache, deleted, read_view)) return nullptr;
  }
  if (query.drop_deleted && query.display_order) {
    // Positions run from 1 to the live count, one per live id: a bit per position.
    std::vector<bool> taken(cache.display_ids.size() + 1, false);
    for (auto id : ids) taken[position_of(cache, id)] = true;
    std::size_t n = 0;
    for (std::size_t p = 1; p < taken.size(); ++p) {
      if (taken[p]) ids[n++] = cache.display_ids[p - 1];
    }
    if (n != ids.size()) return nullptr;  // an id twice
  }
  cache.views.push_front(KeptView{query.key, std::move(ids), !limit.stopped});
  if (cache.views.size() > kMaxViews) cache.views.pop_back();
  return &cache.views.front();
}

}  // namespace orvel
