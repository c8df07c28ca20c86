// What page reads of a sheet can share while the database stays as it is: the live row count,
// the live rows' ids in display order with each id's position, and the ids that a filter and
// sort select, in their order.
//
// The cache hangs on the connection itself (SQLite client data), so a connection that replaces
// the store starts with none. It is trusted only while no transaction is open, and it is
// emptied whenever the connection's count of changed rows, the main schema's version or the
// data version (a write by another connection to the store's file) has moved since it was
// filled. A committed state can only be left by a change that moves one of these, so a rollback
// later on can never bring back data that an entry does not describe. SQL run as given (the
// console, edit lists, drops and renames) may also change how statements behave without
// changing data (a pragma, an attached database); those commands call forget_page_cache.
//
// Thread-safety: every function here must be called with the store's lock held, on the
// connection that the lock guards.
#ifndef ORVEL_INVOKE_PAGE_CACHE_H_
#define ORVEL_INVOKE_PAGE_CACHE_H_

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "base/large_vector.h"

namespace orvel {

// The ids of one state in its order: all of them, or (`complete` false) the first of them, as
// far as the pages read so far and some more.
struct KeptView {
  std::string key;
  LargeVector<std::int64_t> ids;
  bool complete = true;
};

struct SheetCache {
  bool has_total = false;
  std::int64_t total = 0;

  // Filled once per state by fill_positions; `positions_failed` stops retries when the
  // sheet's ids can't be ranked (the straightforward statements then give the answer).
  bool has_positions = false;
  bool positions_failed = false;
  LargeVector<std::int64_t> display_ids;  // live ids, ordinal then id ascending
  // Rows of the table, deleted ones included, once counted (by the live count or the ranking).
  std::size_t all_rows = 0;
  // Position by id: `dense` indexed by id when ids are compact, else `sparse` sorted by id.
  LargeVector<std::uint32_t> dense;  // 0 for an id that is not live
  std::vector<bool> live;             // beside `dense`: a bit per id, to test a live id in cache
  LargeVector<std::pair<std::int64_t, std::uint32_t>> sparse;

  // Ids that a statement body (FROM, WHERE, ORDER BY) selects, most recently used first.
  std::list<KeptView> views;
};

// The cache of `table` on `db`, emptied first when the database changed since it was filled;
// nullptr while a transaction is open (nothing may be cached or trusted then).
SheetCache* page_cache_for(sqlite3* db, const std::string& table);

// Drops everything cached for `db`.
void forget_page_cache(sqlite3* db);

// Ranks the live rows of `table` (ordinal, then id, ascending) into `cache`. False when the
// rows can't be ranked here (an id that is not a unique integer, a failing statement).
bool fill_positions(sqlite3* db, const std::string& table, SheetCache& cache);

// The position of the live row `id`; 0 when it has none. Needs has_positions.
std::uint32_t position_of(const SheetCache& cache, std::int64_t id);

// Whether `id` is a live row's. Needs has_positions.
bool is_live(const SheetCache& cache, std::int64_t id);

// The ids of the live rows just before and just after the live row `id` in display order
// (0 at either end, or for an id that is not live). Needs has_positions.
std::pair<std::int64_t, std::int64_t> display_neighbours(const SheetCache& cache, std::int64_t id);

// How the ids of one sort and filter state are read. `key` names the state among the kept
// views (the page statement's body); `sql` yields column 0 as the ids in the state's order.
// With `drop_deleted` it yields deleted rows too, which are dropped here by their missing
// position; with `sort_on_threads` SQLite's sort may run file-backed on helper threads.
// `descending_sql`, when set, is tried first: it yields (sort key, id) in descending order of
// both, and the view is that order with each run of equal keys turned back into id order (a
// descending sort whose ties stay in id order), as long as the keys are all NULLs and numbers
// of one kind; otherwise `sql` answers.
struct ViewQuery {
  std::string key;
  std::string sql;
  std::string descending_sql;
  bool drop_deleted = false;
  bool sort_on_threads = false;
  // The ids come in any order and are put in display order here, by their positions; needs
  // `drop_deleted`.
  bool display_order = false;
  // When `text_column` is set, the rows of `text_table` are first sorted here by that column
  // (descending with `text_descending`), then id (text_sort.h); otherwise `sql` answers.
  std::string text_table;
  std::string text_column;
  bool text_descending = false;
};

// The ids that `query` yields, read once per state and kept among the sheet's most recent
// views: all of them, or at least the first `wanted`. A read that SQLite answers by walking
// an index in the state's order, with nothing to sort, stops a little past `wanted` (at the
// end of a run of equal keys, for a descending read), so that the first page of a sort costs
// about as much as its rows; a later read that wants more than is kept reads the state again,
// at least twice as far. nullptr when the ids can't be read (the caller then runs the page
// statement itself, which answers whatever failure there is) or the sheet `table` can't be
// ranked. A sheet not ranked yet is ranked too (fill_positions): beside the read, its
// positions built on a helper thread; after a text sort, which gives back its own memory
// before the ranking takes its share.
const KeptView* view_ids(sqlite3* db, const std::string& table, SheetCache& cache,
                         const ViewQuery& query, std::size_t wanted);

}  // namespace orvel

#endif  // ORVEL_INVOKE_PAGE_CACHE_H_
