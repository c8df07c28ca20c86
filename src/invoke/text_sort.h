// Sorting the ids of a sheet by one text column in memory, as SQLite's ORDER BY <key> [DESC],
// id ASC does with the binary collation: NULL before every text, texts by their bytes, a text
// before the longer texts it begins, equal keys by ascending id.
//
// Each row is kept as its key's first eight bytes, big-endian, and its id, with the rest of a
// longer key aside, so that most comparisons are one integer comparison. Slices are sorted on
// up to eight threads; the answer is then cut into as many runs, found in every slice by a
// binary search, which are merged side by side as the ids are written out. That takes 16
// bytes a row, plus the length and the bytes past the first eight of a key longer than eight
// bytes (or holding a 0 byte), beside the ids answered: a sheet whose sort would pass
// `budget_bytes` is left to SQLite's file-backed sort, whose memory stays small.
//
// Thread-safety: call with the store's lock held; the helper threads touch only this sort's
// own memory, never the connection.
#ifndef ORVEL_INVOKE_TEXT_SORT_H_
#define ORVEL_INVOKE_TEXT_SORT_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include <sqlite3.h>

#include "base/large_vector.h"

namespace orvel {

// Puts the ids of `table` in the sort's order by `column` into `ids`. False, with `ids`
// unspecified, when the column's texts don't sort by their bytes (a database that is not
// UTF-8, a table that names a collation), a key is neither a text nor NULL, an id is negative
// or past 2^32 - 1, a statement fails, or the sort would take more than `budget_bytes`. Needs
// ids that are unique.
bool read_ids_text_sorted(sqlite3* db, const std::string& table, const std::string& column,
                          bool descending, std::size_t expected_rows, std::size_t budget_bytes,
                          LargeVector<std::int64_t>& ids);

}  // namespace orvel

#endif  // ORVEL_INVOKE_TEXT_SORT_H_
