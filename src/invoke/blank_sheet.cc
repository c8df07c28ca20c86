/*
 * Builds a blank sheet on a worker thread. It creates the sheet table, then adds each numbered
 * column together with its `_real` and `_date` companions, then inserts `record` rows of empty
 * cells in one statement. Each column's three ALTERs and the final INSERT run in separate
 * `with_store` calls. At the end the pages hear either the table name or a worker error.
 */
#include <cstdint>
#include <string>

#include "invoke/jobs.h"
#include "invoke/sheet_table.h"
#include "base/sql_text.h"

namespace orvel {
namespace {

std::string column_name(std::uint32_t n) { return "col_" + std::to_string(n); }

// The INSERT's length in bytes, computed before it is built: a sheet of 4 × 10^9 rows would
// otherwise allocate terabytes only for SQLite to refuse the text.
std::uint64_t insert_length(std::size_t head, std::uint32_t column, std::uint32_t record) {
  // Counts the decimal digits of 1..record by width band. For record=12: 9×1 for 1–9, plus 3×2 for
  // 10–12, gives 15.
  std::uint64_t digits = 0;
  for (std::uint64_t from = 1, width = 1; from <= record; from *= 10, ++width) {
    std::uint64_t to = from * 10 - 1 < record ? from * 10 - 1 : record;
    digits += (to - from + 1) * width;
  }
  // "(" r ".000000" ", ''" × C ")", joined by ", ".
  std::uint64_t per_row = 1 + 7 + 4ull * column + 1;
  // Assumes record ≥ 1, which build_sheet ensures. For record=12 and column=2: per_row = 1+7+8+1 =
  // 17, so the result is head + 15 + 204 + 22.
  return head + digits + per_row * record + 2ull * (record - 1);
}

Status insert_rows(LockedStore& store, const std::string& t, std::uint32_t column,
                   std::uint32_t record) {
  std::string head = "INSERT INTO " + t + " (ordinal";
  for (std::uint32_t n = 1; n <= column; ++n) head += ", " + quote_ident(column_name(n));
  head += ") VALUES ";
  std::uint64_t length = insert_length(head.size(), column, record);
  // A negative new value makes sqlite3_limit only report the current limit without changing it.
  auto limit = static_cast<std::uint64_t>(sqlite3_limit(store.db, SQLITE_LIMIT_SQL_LENGTH, -1));
  // SQLite's own refusal, without building a text it would not take.
  if (length > limit) return error("statement too long");

  std::string cells;
  for (std::uint32_t n = 0; n < column; ++n) cells += ", ''";
  cells += ")";
  std::string sql;
  // The exact length is known, so the text is built without reallocating.
  sql.reserve(static_cast<std::size_t>(length));
  sql += head;
  for (std::uint32_t r = 1; r <= record; ++r) {
    if (r > 1) sql += ", ";
    sql += "(";
    sql += std::to_string(r);
    // Ordinals are written as r.000000, so rows are numbered 1..record in insertion order.
    sql += ".000000";
    sql += cells;
  }
  return execute(store.db, sql);
}

Status build_sheet(const CreateSheetJob& job) {
  if (auto s = create_sheet_table(job.connection, job.table); !s) return s;
  const std::string t = quote_ident(job.table);
  for (std::uint32_t n = 1; n <= job.column; ++n) {
    const std::string name = column_name(n);
    auto added = with_store(job.connection, [&](LockedStore& store) -> Status {
      const std::string statements[] = {
          "ALTER TABLE " + t + " ADD COLUMN " + quote_ident(name) + " TEXT;",
          "ALTER TABLE " + t + " ADD COLUMN " + quote_ident(name + "_real") + " REAL;",
          "ALTER TABLE " + t + " ADD COLUMN " + quote_ident(name + "_date") + " INTEGER;",
      };
      for (const auto& sql : statements) {
        if (auto s = execute(store.db, sql); !s) return s;
      }
      return ok_status();
    });
    if (!added) return added;
    // Stops n from wrapping to 0 after UINT32_MAX, which would otherwise keep the loop running
    // forever.
    if (n == UINT32_MAX) break;
  }
  // With zero records no INSERT is built, since `insert_length` would underflow on record-1.
  if (job.record > 0) {
    auto inserted = with_store(job.connection, [&](LockedStore& store) {
      return insert_rows(store, t, job.column, job.record);
    });
    if (!inserted) return inserted;
  }
  return ok_status();
}

}  // namespace

void create_blank_sheet(CreateSheetJob job) {
  // The lock is not held here: each step above took and released it.
  if (auto s = build_sheet(job); !s) {
    job.app.send_worker_error("create", job.table, nullptr, s.error());
    return;
  }
  // The open event with the table name is sent only after every step has succeeded.
  job.app.send(kEventOpen, job.table);
}

}  // namespace orvel
