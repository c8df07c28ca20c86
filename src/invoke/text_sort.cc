#include "invoke/text_sort.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "base/sql_text.h"

namespace orvel {
namespace {

constexpr std::uint32_t kNull = UINT32_MAX;
// The rows and the ids written out, per row.
constexpr std::size_t kBytesPerRow = 24 + 8;

struct Row {
  std::uint64_t head;  // the key's first eight bytes, big-endian, zeros past its end
  std::int64_t id;
  std::uint32_t at;    // where the key's bytes past its first eight begin in the rest
  std::uint32_t size;  // the key's length in bytes; kNull for NULL
};

struct Before {
  const char* rest;  // every key's bytes past its first eight
  bool descending;

  // <0, 0 or >0 as a's key sorts before, with or after b's, ascending.
  int compare(const Row& a, const Row& b) const {
    if (a.size == kNull || b.size == kNull) return (a.size == kNull ? 0 : 1) - (b.size == kNull ? 0 : 1);
    if (a.head != b.head) return a.head < b.head ? -1 : 1;
    // Equal heads: a key of eight bytes or fewer is a beginning of the other one (the other's
    // bytes past it are zeros), so the shorter one comes first.
    if (a.size > 8 && b.size > 8) {
      const std::size_t n = std::min(a.size, b.size) - 8;
      if (int c = std::memcmp(rest + a.at, rest + b.at, n); c != 0) return c;
    }
    return a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
  }

  bool operator()(const Row& a, const Row& b) const {
    const int c = descending ? compare(b, a) : compare(a, b);
    return c != 0 ? c < 0 : a.id < b.id;
  }
};

// Whether the texts of `table` sort by their UTF-8 bytes: the database holds UTF-8 and no
// column of the table names a collation.
bool keys_compare_as_bytes(sqlite3* db, const std::string& table) {
  sqlite3_stmt* raw = nullptr;
  const char* sql =
      "SELECT (SELECT encoding FROM pragma_encoding) = 'UTF-8' AND "
      "instr(upper(sql), 'COLLATE') = 0 FROM sqlite_schema WHERE type = 'table' AND name = ?1";
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return false;
  Stmt stmt(raw);
  sqlite3_bind_text(raw, 1, table.c_str(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  return sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_int(raw, 0) == 1;
}

}  // namespace

bool read_ids_text_sorted(sqlite3* db, const std::string& table, const std::string& column,
                          bool descending, std::size_t expected_rows, std::size_t budget_bytes,
                          LargeVector<std::int64_t>& ids) {
  if (expected_rows > budget_bytes / kBytesPerRow) return false;
  if (!keys_compare_as_bytes(db, table)) return false;
  const std::string sql = "SELECT " + quote_ident(column) + ", id FROM " + quote_ident(table);
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK)
    return false;
  Stmt stmt(raw);
  if (raw == nullptr || sqlite3_bind_parameter_count(raw) != 0) return false;

  LargeVector<Row> rows;
  LargeVector<char> rest;
  rows.reserve(expected_rows);
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    if (sqlite3_column_type(raw, 1) != SQLITE_INTEGER) return false;
    Row r{0, sqlite3_column_int64(raw, 1), 0, kNull};
    const int kind = sqlite3_column_type(raw, 0);
    if (kind != SQLITE_NULL) {
      if (kind != SQLITE_TEXT) return false;
      const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(raw, 0));
      const std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes(raw, 0));
      for (std::size_t i = 0; i < 8; ++i) r.head = (r.head << 8) | (i < n ? p[i] : 0u);
      if (n > 8) {
        if ((rows.size() + 1) * kBytesPerRow + rest.size() + n > budget_bytes) return false;
        if (rest.size() + n >= kNull) return false;
        r.at = static_cast<std::uint32_t>(rest.size());
        rest.insert(rest.end(), p + 8, p + n);
      }
      r.size = static_cast<std::uint32_t>(n);
    }
    rows.push_back(r);
  }
  if (rc != SQLITE_DONE) return false;
  if ((rows.size() + 1) * kBytesPerRow + rest.size() > budget_bytes) return false;

  const Before before{rest.data(), descending};
  // Slices sorted side by side, then merged as the ids are written out.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t parts = rows.size() < 65536 ? 1 : std::min<std::size_t>(cores, 8);
  std::vector<std::size_t> bounds;
  for (std::size_t k = 0; k <= parts; ++k) bounds.push_back(rows.size() * k / parts);
  auto sort_part = [&](std::size_t k) {
    std::sort(rows.begin() + static_cast<std::ptrdiff_t>(bounds[k]),
              rows.begin() + static_cast<std::ptrdiff_t>(bounds[k + 1]), before);
  };
  {
    std::vector<std::thread> sorters;
    for (std::size_t k = 1; k < parts; ++k) {
      try {
        sorters.emplace_back(sort_part, k);
      } catch (const std::system_error&) {
        sort_part(k);  // no thread to be had: this one sorts it
      }
    }
    sort_part(0);
    for (auto& t : sorters) t.join();
  }
  std::vector<std::size_t> next(bounds.begin(), bounds.end() - 1);
  LargeVector<std::int64_t> out;
  out.reserve(rows.size());
  for (std::size_t written = 0; written < rows.size(); ++written) {
    std::size_t best = parts;
    for (std::size_t k = 0; k < parts; ++k) {
      if (next[k] == bounds[k + 1]) continue;
      if (best == parts || before(rows[next[k]], rows[next[best]])) best = k;
    }
    out.push_back(rows[next[best]++].id);
  }
  ids = std::move(out);
  return true;
}

}  // namespace orvel
