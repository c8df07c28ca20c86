#include "invoke/sheet_read.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "base/sql_text.h"
#include "invoke/page_cache.h"
#include "invoke/select_sql.h"

namespace orvel {
namespace {

constexpr char kLockFailure[] = "Failed to lock connection";

// The first row's column 0 of `sql`, which holds one statement, as an integer.
Result<std::int64_t> single_int64(sqlite3* db, const std::string& sql) {
  auto stmt = prepare_single(db, sql);
  if (!stmt) return std::move(stmt).take_error();
  if (auto p = check_no_parameters(stmt->get()); !p) return std::move(p).take_error();
  auto rc = step(db, stmt->get());
  if (!rc) return std::move(rc).take_error();
  if (rc.value() != SQLITE_ROW) return error(error_text(db, SQLITE_DONE));
  return column_int64(stmt->get(), 0);
}

Result<std::int64_t> live_row_count(sqlite3* db, const std::string& table, SheetCache* cache) {
  if (cache != nullptr && cache->has_total) return cache->total;
  // Every row less the deleted ones: SQLite counts a whole table from its pages' cell counts
  // and the deleted rows as a range of the deleted_at index, where counting the live rows
  // would walk every entry of that index.
  const std::string t = quote_ident(table);
  auto all = single_int64(db, "SELECT COUNT(*) FROM " + t + ";");
  if (!all) return all;
  auto deleted = single_int64(db, "SELECT COUNT(*) FROM " + t + " WHERE deleted_at IS NOT NULL;");
  if (!deleted) return deleted;
  Result<std::int64_t> total = all.value() - deleted.value();
  if (cache != nullptr) {
    cache->has_total = true;
    cache->total = total.value();
    cache->all_rows = static_cast<std::size_t>(all.value());
  }
  return total;
}

// A name that invoke_info leaves out: the fixed columns and the shadows.
bool is_hidden_name(std::string_view name) {
  return name.starts_with("id") || name.starts_with("ordinal") || name.starts_with("deleted_at") ||
         name.ends_with("_real") || name.ends_with("_date");
}

// Whether `id` is the table's whole primary key declared INTEGER, so that it is unique and a
// lookup by it finds exactly one row.
bool id_is_integer_key(const std::vector<TableColumn>& info) {
  bool found = false;
  for (const auto& c : info) {
    if (c.pk == 0) continue;
    if (c.name != "id" || c.pk != 1) return false;
    if (c.type.size() != 7) return false;
    for (std::size_t i = 0; i < 7; ++i) {
      if ((c.type[i] | 0x20) != "integer"[i]) return false;
    }
    found = true;
  }
  return found;
}

// Where each requested column is read in a statement that starts "SELECT id, ordinal, ".
std::vector<int> cell_indexes(sqlite3_stmt* stmt, const std::vector<std::string>& columns) {
  std::vector<int> at;
  at.reserve(columns.size());
  for (const auto& c : columns) at.push_back(result_column_index(stmt, c));
  return at;
}

// Whether column `index` of the current row is NULL or a number that a double holds exactly,
// so that comparing it as a double orders it as SQLite does.
bool exact_ordinal(sqlite3_stmt* stmt, int index) {
  constexpr std::int64_t kExactLimit = std::int64_t{1} << 53;
  switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_NULL:
    case SQLITE_FLOAT:
      return true;
    case SQLITE_INTEGER: {
      std::int64_t v = sqlite3_column_int64(stmt, index);
      return v <= kExactLimit && v >= -kExactLimit;
    }
    default:
      return false;
  }
}

// A stored ordinal as a neighbour key: only a number is one. A text or a blob would read as 0
// (or its leading digits), a key that places an inserted row far from where the row sorts.
std::optional<double> number_key(sqlite3_stmt* stmt, int index) {
  const int type = sqlite3_column_type(stmt, index);
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return std::nullopt;
  return sqlite3_column_double(stmt, index);
}

// Appends the current row of `stmt` to the answer: its id and the requested cells.
// `exact` gets, per row, whether its stored ordinal is a number that a double holds exactly.
Status read_row(sqlite3_stmt* stmt, const std::vector<int>& at, SheetSelectResult& out,
                std::vector<char>& exact) {
  auto id = column_int64(stmt, 0);
  if (!id) return std::move(id).take_error();
  out.ids.push_back(id.value());
  out.stored.push_back(number_key(stmt, 1));
  exact.push_back(exact_ordinal(stmt, 1));
  std::vector<std::string> row;
  row.reserve(at.size());
  for (int index : at) {
    if (index < 0) return error(error_text(nullptr, SQLITE_RANGE));
    auto cell = cell_text(stmt, index);
    if (!cell) return std::move(cell).take_error();
    row.push_back(std::move(cell).value());
  }
  out.data.push_back(std::move(row));
  return ok_status();
}

// The page as the page statement itself answers it, row by row.
Status read_page_rows(sqlite3* db, sqlite3_stmt* stmt, const std::vector<std::string>& columns,
                      SheetSelectResult& out, std::vector<char>& exact) {
  if (auto p = check_no_parameters(stmt); !p) return p;
  std::vector<int> at = cell_indexes(stmt, columns);
  for (;;) {
    auto rc = step(db, stmt);
    if (!rc) return std::move(rc).take_error();
    if (rc.value() == SQLITE_DONE) return ok_status();
    if (auto s = read_row(stmt, at, out, exact); !s) return s;
  }
}

// Positions of the answered rows from the window statement over the whole sheet.
Status number_rows(sqlite3* db, const std::string& table, SheetSelectResult& out) {
  auto stmt = prepare_single(db,
                             "SELECT id, ROW_NUMBER() OVER (ORDER BY ordinal ASC, id ASC) AS "
                             "ordinal_id FROM " +
                                 quote_ident(table) + " WHERE deleted_at IS NULL");
  if (!stmt) return std::move(stmt).take_error();
  sqlite3_stmt* s = stmt->get();
  if (auto p = check_no_parameters(s); !p) return p;
  std::unordered_map<std::int64_t, double> wanted;
  for (auto id : out.ids) wanted.emplace(id, 0.0);
  for (;;) {
    auto rc = step(db, s);
    if (!rc) return std::move(rc).take_error();
    if (rc.value() == SQLITE_DONE) break;
    auto id = column_int64(s, 0);
    if (!id) return std::move(id).take_error();
    int kind = sqlite3_column_type(s, 1);
    if (kind != SQLITE_INTEGER && kind != SQLITE_FLOAT) return invalid_column_type(s, 1);
    if (auto it = wanted.find(id.value()); it != wanted.end())
      it->second = sqlite3_column_double(s, 1);
  }
  out.ordinals.reserve(out.ids.size());
  for (auto id : out.ids) out.ordinals.push_back(wanted[id]);
  return ok_status();
}

// Whether `name` is declared with SQLite's INTEGER or REAL affinity (the shadow columns, id,
// ordinal and deleted_at of a sheet).
bool has_number_affinity(const std::vector<TableColumn>& info, const std::string& name) {
  for (const auto& c : info) {
    if (c.name != name) continue;
    std::string type;
    for (char ch : c.type) type.push_back(static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch));
    if (type.find("INT") != std::string::npos) return true;
    if (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos ||
        type.find("TEXT") != std::string::npos || type.find("BLOB") != std::string::npos ||
        type.empty())
      return false;
    return type.find("REAL") != std::string::npos || type.find("FLOA") != std::string::npos ||
           type.find("DOUB") != std::string::npos;
  }
  return false;
}

// The single column of the index `name`, or "" when it has more or none.
std::string index_column(sqlite3* db, const std::string& name) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_index_info(?1)", -1, &raw, nullptr) !=
      SQLITE_OK)
    return "";
  Stmt stmt(raw);
  sqlite3_bind_text(raw, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  std::string column;
  int rows = 0;
  while (sqlite3_step(raw) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(raw, 0);
    column = text ? reinterpret_cast<const char*>(text) : "";
    ++rows;
  }
  return rows == 1 ? column : "";
}

// Whether SQLite runs `page_sql` so that its equal keys come out in id order: by walking the
// live rows through an index of deleted_at alone, where the entries of deleted_at NULL are in
// id order, and sorting what passes the filters, a sort that keeps that order for equal keys;
// or, for the display order (`by_ordinal`), by walking an index of ordinal alone, whose equal
// ordinals are in id order. Any other plan (an index a console made, say) may give ties in
// another order, which only the page statement's own plan reproduces.
bool ties_in_id_order(sqlite3* db, const std::string& page_sql, bool by_ordinal) {
  const std::string explain = "EXPLAIN QUERY PLAN " + page_sql;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, explain.c_str(), static_cast<int>(explain.size()), &raw, nullptr) !=
      SQLITE_OK)
    return false;
  Stmt stmt(raw);
  if (raw == nullptr || sqlite3_column_count(raw) < 4) return false;
  constexpr std::string_view kDeleted = " (deleted_at=?)";
  int loops = 0;
  bool sorted = false;
  std::string index, column;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(raw, 3);
    if (text == nullptr) return false;
    std::string_view detail(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_column_bytes(raw, 3)));
    if (detail == "USE TEMP B-TREE FOR ORDER BY") {
      sorted = true;
      continue;
    }
    std::size_t at = std::string_view::npos;
    for (std::string_view using_index : {" USING INDEX ", " USING COVERING INDEX "}) {
      if (auto found = detail.find(using_index); found != std::string_view::npos) {
        at = found + using_index.size();
        break;
      }
    }
    if (at == std::string_view::npos) return false;
    if (detail.starts_with("SEARCH ") && detail.ends_with(kDeleted) &&
        at <= detail.size() - kDeleted.size()) {
      index = std::string(detail.substr(at, detail.size() - kDeleted.size() - at));
      column = "deleted_at";
    } else if (by_ordinal && detail.starts_with("SCAN ") &&
               detail.find(' ', at) == std::string_view::npos) {
      index = std::string(detail.substr(at));
      column = "ordinal";
    } else {
      return false;
    }
    ++loops;
  }
  if (rc != SQLITE_DONE || loops != 1) return false;
  if (column == "ordinal" && sorted) return false;
  return index_column(db, index) == column;
}
// The sort keys as an ORDER BY list, then "id ASC".
std::string order_then_id(const OrderEntries& order) {
  std::string sql;
  for (const auto& [key, direction] : order) sql += quote_ident(key) + " " + direction + ", ";
  return sql + "id ASC";
}

// How the ids of a sorted or filtered state are read, where the page statement gives equal
// keys in id order (`ties_by_id`, see ties_in_id_order). A sort alone reads every row, deleted
// ones too, so that a key with a shadow index is read from that index alone in its order, with
// "id ASC" for the ties. With filters, the rows that pass them are read, deleted ones too, and
// put in display order here or sorted with "id ASC". Under any other plan the page
// statement's own WHERE and ORDER BY give the ids, their ties as SQLite's plan gives them.
ViewQuery view_query(const SelectArgs& args, const std::vector<TableColumn>& info,
                     bool ties_by_id) {
  ViewQuery q;
  q.key = page_statement_body(args.table, args.order, args.filters);
  if (!ties_by_id) {
    q.sql = "SELECT id" + q.key;
    q.key += " -- in the plan's order";
    return q;
  }
  if (!args.filters.empty()) {
    // The page statement walks every live row (ties_in_id_order): reading the table straight
    // through costs less, and keeps SQLite off an index of a sort key whose every row would
    // be looked up in the key's order.
    q.sql = "SELECT id FROM " + quote_ident(args.table) + " NOT INDEXED WHERE " +
            filter_condition(args.filters);
    q.drop_deleted = true;
    if (args.order.empty()) {
      q.display_order = true;
    } else {
      q.sql += " ORDER BY " + order_then_id(args.order);
      q.sort_on_threads = true;
    }
    return q;
  }
  q.sql = "SELECT id FROM " + quote_ident(args.table) + " ORDER BY " + order_then_id(args.order);
  // A descending key read from its index backwards, each run of equal keys turned around here,
  // costs a fraction of SQLite's sort of each run by id. Only for a number column: a text one
  // has no index to read, and its keys would be sorted twice.
  if (args.order.size() == 1 && args.order[0].second == "desc" &&
      has_number_affinity(info, args.order[0].first)) {
    const std::string key = quote_ident(args.order[0].first);
    q.descending_sql = "SELECT " + key + ", id FROM " + quote_ident(args.table) + " ORDER BY " +
                       key + " DESC, id DESC";
  }
  // A text key sorted in the core, where its bytes compare as SQLite compares them.
  if (args.order.size() == 1 && !has_number_affinity(info, args.order[0].first)) {
    q.text_table = args.table;
    q.text_column = args.order[0].first;
    q.text_descending = args.order[0].second == "desc";
  }
  q.drop_deleted = true;
  q.sort_on_threads = true;
  return q;
}

// The page read through the cache: the view's ids for this offset and limit, each row fetched
// by its id with the page statement's own column list, so that values and failures are read
// from the same rows in the same order. `page` is the prepared page statement. Absent when
// the cache can't serve this read.
std::optional<Status> read_page_cached(sqlite3* db, SheetCache& cache, const SelectArgs& args,
                                       const std::vector<TableColumn>& info, sqlite3_stmt* page,
                                       SheetSelectResult& out, std::vector<char>& exact) {
  const LargeVector<std::int64_t>* view = &cache.display_ids;
  const bool ties_by_id = ties_in_id_order(db, sqlite3_sql(page), args.order.empty());
  if (!args.filters.empty() || !args.order.empty() || !ties_by_id) {
    // The state's ids as far as this page: offset and limit are within the signed range.
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(args.offset + args.limit, SIZE_MAX));
    const KeptView* kept = view_ids(db, args.table, cache, view_query(args, info, ties_by_id), wanted);
    if (kept == nullptr) return std::nullopt;
    view = &kept->ids;
  } else if (!fill_positions(db, args.table, cache)) {
    return std::nullopt;
  }
  std::size_t begin =
      args.offset < view->size() ? static_cast<std::size_t>(args.offset) : view->size();
  std::size_t end = view->size() - begin > args.limit ? begin + static_cast<std::size_t>(args.limit)
                                                      : view->size();
  if (begin == end) return ok_status();

  std::string sql = "SELECT id, ordinal";
  for (const auto& c : args.columns) sql += ", " + quote_ident(c);
  sql += " FROM " + quote_ident(args.table) + " WHERE id = ?1";
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
    return std::nullopt;
  Stmt stmt(raw);
  std::vector<int> at = cell_indexes(raw, args.columns);
  out.ids.reserve(end - begin);
  out.data.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    sqlite3_reset(raw);
    sqlite3_bind_int64(raw, 1, (*view)[i]);
    int rc = sqlite3_step(raw);
    if (rc != SQLITE_ROW) {
      if (rc == SQLITE_DONE) return std::nullopt;
      return error(error_text(db, rc));
    }
    if (auto s = read_row(raw, at, out, exact); !s) return s;
  }
  out.ordinals.reserve(out.ids.size());
  for (auto id : out.ids) out.ordinals.push_back(position_of(cache, id));
  return ok_status();
}

// The stored ordinal of the live row next to (`ordinal`, `id`) in display order, one way.
Result<std::optional<double>> neighbour(sqlite3* db, sqlite3_stmt* stmt, double ordinal,
                                        std::int64_t id) {
  sqlite3_reset(stmt);
  sqlite3_bind_double(stmt, 1, ordinal);
  sqlite3_bind_int64(stmt, 2, id);
  auto rc = step(db, stmt);
  if (!rc) return std::move(rc).take_error();
  if (rc.value() != SQLITE_ROW) return std::optional<double>();
  return number_key(stmt, 0);
}

// Fills `before` and `after` for every answered row. Where the sheet is ranked and the row's
// stored ordinal compares as a double, its neighbours are the rows beside it in the ranking,
// read by id; else one search on the ordinal index each, which can scan the sheet when many
// rows share an ordinal or the index is gone.
// "+deleted_at" keeps SQLite off the deleted_at index: on a sheet whose rows are all live it
// picks that one for the equality, which turns every lookup into a scan and sort of the table.
Status add_neighbours(sqlite3* db, const std::string& table, const SheetCache* ranked,
                      const std::vector<char>& exact, SheetSelectResult& out) {
  out.before.reserve(out.ids.size());
  out.after.reserve(out.ids.size());
  const std::string t = quote_ident(table);
  Stmt by_id;
  if (ranked != nullptr && ranked->has_positions) {
    auto made = prepare_single(db, "SELECT ordinal FROM " + t + " WHERE id = ?1");
    if (!made) return std::move(made).take_error();
    by_id = std::move(made).value();
  }
  // The stored ordinal of the live row `id` (0: none) as the search would answer it.
  auto ordinal_of = [&](std::int64_t id) -> Result<std::optional<double>> {
    if (id == 0) return std::optional<double>();
    sqlite3_reset(by_id.get());
    sqlite3_bind_int64(by_id.get(), 1, id);
    auto rc = step(db, by_id.get());
    if (!rc) return std::move(rc).take_error();
    if (rc.value() != SQLITE_ROW) return std::optional<double>();
    return number_key(by_id.get(), 0);
  };
  Stmt prev, next;
  for (std::size_t i = 0; i < out.ids.size(); ++i) {
    if (!out.stored[i]) {
      out.before.emplace_back(std::nullopt);
      out.after.emplace_back(std::nullopt);
      continue;
    }
    if (by_id && exact[i]) {
      // A live row with a number: its neighbours in display order are those the searches
      // find (rows without a number sort before every number, texts and blobs after).
      auto [b_id, a_id] = display_neighbours(*ranked, out.ids[i]);
      auto b = ordinal_of(b_id);
      if (!b) return std::move(b).take_error();
      auto a = ordinal_of(a_id);
      if (!a) return std::move(a).take_error();
      out.before.push_back(b.value());
      out.after.push_back(a.value());
      continue;
    }
    if (!prev) {
      // The live row just before (or after) a stored ordinal and id in display order.
      auto search = [&](const char* cmp, const char* id_cmp, const char* dir) {
        return prepare_single(db, "SELECT ordinal FROM " + t +
                                      " WHERE +deleted_at IS NULL AND ordinal " + cmp +
                                      " ?1 AND NOT (ordinal = ?1 AND id " + id_cmp +
                                      " ?2) ORDER BY ordinal " + dir + ", id " + dir + " LIMIT 1");
      };
      auto p = search("<=", ">=", "DESC");
      if (!p) return std::move(p).take_error();
      prev = std::move(p).value();
      auto n = search(">=", "<=", "ASC");
      if (!n) return std::move(n).take_error();
      next = std::move(n).value();
    }
    auto b = neighbour(db, prev.get(), *out.stored[i], out.ids[i]);
    if (!b) return std::move(b).take_error();
    auto a = neighbour(db, next.get(), *out.stored[i], out.ids[i]);
    if (!a) return std::move(a).take_error();
    out.before.push_back(b.value());
    out.after.push_back(a.value());
  }
  return ok_status();
}

}  // namespace

Result<SheetInfoResult> invoke_info(const DbManager& manager, const std::string& table) {
  return with_store(
      manager.connection,
      [&](LockedStore& store) -> Result<SheetInfoResult> {
        SheetCache* cache = page_cache_for(store.db, table);
        auto total = live_row_count(store.db, table, cache);
        if (!total) return std::move(total).take_error();
        auto names = sheet_column_names(store.db, table);
        if (!names) return std::move(names).take_error();
        SheetInfoResult out{total.value(), {}};
        for (auto& n : names.value()) {
          if (!is_hidden_name(n)) out.columns.push_back(std::move(n));
        }
        return out;
      },
      kLockFailure);
}

Result<SheetSelectResult> invoke_select(const DbManager& manager, const SelectArgs& args) {
  return with_store(
      manager.connection,
      [&](LockedStore& store) -> Result<SheetSelectResult> {
        sqlite3* db = store.db;
        SheetCache* cache = page_cache_for(db, args.table);
        auto total = live_row_count(db, args.table, cache);
        if (!total) return std::move(total).take_error();
        auto info = sheet_table_info(db, args.table);
        if (!info) return std::move(info).take_error();
        std::vector<std::string> names;
        names.reserve(info->size());
        for (const auto& c : info.value()) names.push_back(c.name);
        if (auto s = check_select_items(names, args.columns, args.order, args.filters); !s)
          return std::move(s).take_error();

        // Prepared in every case: its preparation failures are the answer, whichever way the
        // rows are read.
        auto stmt = prepare_single(db, page_statement(args.table, args.columns, args.order,
                                                      args.filters, args.limit, args.offset));
        if (!stmt) return std::move(stmt).take_error();

        SheetSelectResult out{total.value(), {}, {}, {}, {}, {}, {}};
        std::vector<char> exact;
        // A LIMIT or OFFSET beyond the signed 64-bit range is a REAL to SQLite, which fails
        // the statement when it runs; only the statement itself can answer that.
        const bool in_range = args.limit <= INT64_MAX && args.offset <= INT64_MAX;
        if (cache != nullptr && args.limit != 0 && in_range && stmt->get() != nullptr &&
            id_is_integer_key(info.value())) {
          if (auto cached = read_page_cached(db, *cache, args, info.value(), stmt->get(), out, exact)) {
            if (!*cached) return std::move(*cached).take_error();
            if (auto s = add_neighbours(db, args.table, cache, exact, out); !s)
              return std::move(s).take_error();
            return out;
          }
          out = SheetSelectResult{total.value(), {}, {}, {}, {}, {}, {}};
          exact.clear();
        }

        if (auto s = read_page_rows(db, stmt->get(), args.columns, out, exact); !s)
          return std::move(s).take_error();
        // Without a cache (inside a transaction) the sheet is still ranked once, here, for
        // both the positions and the neighbours; the numbering statement answers only where
        // the ids can't be ranked.
        SheetCache local;
        SheetCache* ranked = nullptr;
        if (id_is_integer_key(info.value())) {
          if (cache != nullptr && fill_positions(db, args.table, *cache)) {
            ranked = cache;
          } else if (cache == nullptr && fill_positions(db, args.table, local)) {
            ranked = &local;
          }
        }
        if (ranked != nullptr) {
          out.ordinals.reserve(out.ids.size());
          for (auto id : out.ids) out.ordinals.push_back(position_of(*ranked, id));
        } else if (auto s = number_rows(db, args.table, out); !s) {
          return std::move(s).take_error();
        }
        if (auto s = add_neighbours(db, args.table, ranked, exact, out); !s)
          return std::move(s).take_error();
        return out;
      },
      kLockFailure);
}

}  // namespace orvel
