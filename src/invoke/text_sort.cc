#include "invoke/text_sort.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "base/side_by_side.h"
#include "base/sql_text.h"

namespace orvel {
namespace {

constexpr std::uint32_t kNull = UINT32_MAX;
// A key of eight bytes or fewer, none of them 0: its head is all of it.
constexpr std::uint32_t kInHead = UINT32_MAX - 1;

struct Row {
  std::uint64_t head;  // the key's first eight bytes, big-endian, zeros past its end
  std::uint32_t id;
  // kNull, kInHead, or where the key's length (a varint) and its bytes past its first eight
  // begin in the rest.
  std::uint32_t key;
};
static_assert(sizeof(Row) == 16);

struct Before {
  const unsigned char* rest;
  bool descending;

  struct Key {
    std::size_t size;
    const unsigned char* tail;  // the bytes past the first eight
  };

  Key key_of(const Row& r) const {
    if (r.key == kInHead) {
      // No 0 byte inside the key: its length is where the head's zeros begin.
      const std::size_t zeros =
          r.head == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(r.head)) / 8;
      return {8 - zeros, nullptr};
    }
    const unsigned char* p = rest + r.key;
    std::size_t size = 0;
    for (int shift = 0;; shift += 7) {
      size |= static_cast<std::size_t>(*p & 0x7f) << shift;
      if ((*p++ & 0x80) == 0) break;
    }
    return {size, p};
  }

  // <0, 0 or >0 as a's key sorts before, with or after b's, ascending.
  int compare(const Row& a, const Row& b) const {
    if (a.key == kNull || b.key == kNull)
      return (a.key == kNull ? 0 : 1) - (b.key == kNull ? 0 : 1);
    if (a.head != b.head) return a.head < b.head ? -1 : 1;
    if (a.key == kInHead && b.key == kInHead) return 0;
    // Equal heads: a key of eight bytes or fewer is a beginning of the other one (the other's
    // bytes past it are zeros), so the shorter one comes first.
    const Key ka = key_of(a), kb = key_of(b);
    if (ka.size > 8 && kb.size > 8) {
      if (int c = std::memcmp(ka.tail, kb.tail, std::min(ka.size, kb.size) - 8); c != 0) return c;
    }
    return ka.size < kb.size ? -1 : (ka.size > kb.size ? 1 : 0);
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
  if (expected_rows > budget_bytes / sizeof(Row)) return false;
  if (!keys_compare_as_bytes(db, table)) return false;
  const std::string sql = "SELECT " + quote_ident(column) + ", id FROM " + quote_ident(table);
  auto stmt = prepare_single(db, sql);
  if (!stmt || stmt->get() == nullptr) return false;
  sqlite3_stmt* raw = stmt->get();

  LargeVector<Row> rows;
  LargeVector<unsigned char> rest;
  rows.reserve(expected_rows);
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    // Through the columns' values: one call into the statement a column instead of two or three.
    sqlite3_value* id_value = sqlite3_column_value(raw, 1);
    if (sqlite3_value_type(id_value) != SQLITE_INTEGER) return false;
    const std::int64_t id = sqlite3_value_int64(id_value);
    if (id < 0 || id > static_cast<std::int64_t>(UINT32_MAX)) return false;
    Row r{0, static_cast<std::uint32_t>(id), kNull};
    sqlite3_value* key = sqlite3_column_value(raw, 0);
    const int kind = sqlite3_value_type(key);
    if (kind != SQLITE_NULL) {
      if (kind != SQLITE_TEXT) return false;
      const auto* p = static_cast<const unsigned char*>(sqlite3_value_blob(key));
      const std::size_t n = static_cast<std::size_t>(sqlite3_value_bytes(key));
      for (std::size_t i = 0; i < 8; ++i) r.head = (r.head << 8) | (i < n ? p[i] : 0u);
      if (n <= 8 && (n == 0 || std::memchr(p, 0, n) == nullptr)) {  // "" may come as no pointer
        r.key = kInHead;
      } else {
        if (rest.size() + n + 10 >= kInHead) return false;
        r.key = static_cast<std::uint32_t>(rest.size());
        for (std::size_t v = n;; v >>= 7) {
          rest.push_back(static_cast<unsigned char>((v & 0x7f) | (v >= 0x80 ? 0x80 : 0)));
          if (v < 0x80) break;
        }
        if (n > 8) rest.insert(rest.end(), p + 8, p + n);
      }
    }
    if ((rows.size() + 1) * sizeof(Row) + rest.size() > budget_bytes) return false;
    rows.push_back(r);
  }
  if (rc != SQLITE_DONE) return false;
  if (rows.size() * sizeof(Row) + rest.size() > budget_bytes) return false;

  const Before before{rest.data(), descending};
  // Slices sorted side by side; then the answer cut into as many runs, each bounded in every
  // slice by a search for the same row, and the runs merged side by side too.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t parts = rows.size() < 65536 ? 1 : std::min<std::size_t>(cores, 8);
  std::vector<std::size_t> bounds;
  for (std::size_t k = 0; k <= parts; ++k) bounds.push_back(rows.size() * k / parts);
  run_side_by_side(parts, [&](std::size_t k) {
    std::sort(rows.begin() + static_cast<std::ptrdiff_t>(bounds[k]),
              rows.begin() + static_cast<std::ptrdiff_t>(bounds[k + 1]), before);
  });

  // The rows that cut the answer, from an even sample of every slice: cuts[t][k] is where run t
  // begins in slice k.
  constexpr std::size_t kSamples = 64;
  std::vector<Row> sample;
  for (std::size_t k = 0; k < parts; ++k) {
    const std::size_t size = bounds[k + 1] - bounds[k];
    for (std::size_t j = 1; j <= kSamples && size > 0; ++j)
      sample.push_back(rows[bounds[k] + size * j / (kSamples + 1)]);
  }
  std::sort(sample.begin(), sample.end(), before);
  std::vector<std::vector<std::size_t>> cuts(parts + 1, std::vector<std::size_t>(parts));
  for (std::size_t k = 0; k < parts; ++k) {
    cuts[0][k] = bounds[k];
    cuts[parts][k] = bounds[k + 1];
  }
  for (std::size_t t = 1; t < parts; ++t) {
    const Row& cut = sample[sample.size() * t / parts];
    for (std::size_t k = 0; k < parts; ++k) {
      cuts[t][k] = static_cast<std::size_t>(
          std::lower_bound(rows.begin() + static_cast<std::ptrdiff_t>(bounds[k]),
                           rows.begin() + static_cast<std::ptrdiff_t>(bounds[k + 1]), cut, before) -
          rows.begin());
    }
  }
  LargeVector<std::int64_t> out(rows.size());
  run_side_by_side(parts, [&](std::size_t t) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < parts; ++k) at += cuts[t][k] - bounds[k];
    std::vector<std::size_t> next = cuts[t];
    const std::vector<std::size_t>& end = cuts[t + 1];
    for (;;) {
      std::size_t best = parts;
      for (std::size_t k = 0; k < parts; ++k) {
        if (next[k] == end[k]) continue;
        if (best == parts || before(rows[next[k]], rows[next[best]])) best = k;
      }
      if (best == parts) break;
      out[at++] = rows[next[best]++].id;
    }
  });
  ids = std::move(out);
  return true;
}

}  // namespace orvel
