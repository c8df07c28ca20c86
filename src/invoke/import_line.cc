#include "invoke/import_line.h"

#include <algorithm>

#include "base/sql_text.h"
#include "invoke/import_encoding.h"
#include "invoke/import_pipeline.h"
#include "invoke/import_values.h"
#include "invoke/sort_threads.h"

namespace orvel {
namespace {

const std::string& shadow_name(const ImportContext& ctx, ShadowColumn c) {
  return c.date ? ctx.date_columns[c.index] : ctx.real_columns[c.index];
}

std::string create_index_sql(const ImportContext& ctx, ShadowColumn c) {
  const std::string& column = shadow_name(ctx, c);
  return "CREATE INDEX IF NOT EXISTS " + quote_ident("index_" + ctx.table + "_" + column) + " ON " +
         quote_ident(ctx.table) + "(" + quote_ident(column) + ")";
}

// Builds a deferred index, its sort on helper threads; where the temporary files can't be
// made, the index is built in memory after all.
Status create_deferred_index(sqlite3* db, const std::string& sql) {
  const SortSettings settings = begin_threaded_sort(db);
  Status made = execute(db, sql);
  if (end_threaded_sort(db, settings) && !made) made = execute(db, sql);
  return made;
}

Status execute_alone(const ImportContext& ctx, const std::string& sql) {
  return with_store(ctx.connection, [&](LockedStore& store) { return execute(store.db, sql); });
}

bool all_ascii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void decide_encoding(ImportContext& ctx, std::string_view& line) {
  if (ctx.line_count == 0) {
    if (auto bom = leading_bom(line)) {
      ctx.encoding = bom->encoding;
      ctx.encoding_decided = true;
      line.remove_prefix(bom->length);
      return;
    }
  }
  if (ctx.encoding_decided || all_ascii(line)) return;
  ctx.encoding = encoding_from_sample(line);
  ctx.encoding_decided = true;
}

void decode_line(const ImportContext& ctx, std::string_view line, std::string& out) {
  if (!ctx.encoding_decided) {
    out.append(line);  // ASCII only, which every candidate decodes alike
  } else if (ctx.encoding == TextEncoding::kUtf8) {
    decode_append(line, TextEncoding::kUtf8, out);
  } else {
    decode_sniffing_bom(line, ctx.encoding, out);
  }
}

}  // namespace

void decide_encoding_ahead(ImportContext& ctx, std::string_view input, bool input_ends,
                           bool at_start) {
  if (ctx.encoding_decided || (at_start && leading_bom(input))) return;
  if (all_ascii(input)) return;
  ctx.encoding = encoding_from_sample(input, input_ends);
  ctx.encoding_decided = true;
}

namespace {

Status add_column(const ImportContext& ctx, const std::string& column, const char* type) {
  return execute_alone(ctx, "ALTER TABLE " + quote_ident(ctx.table) + " ADD COLUMN " +
                                quote_ident(column) + " " + type + ";");
}

// Text columns first, then number shadows, then date shadows, each in ascending N.
Status widen(ImportContext& ctx, std::size_t k) {
  const std::size_t m = ctx.text_columns.size();
  for (std::size_t n = m + 1; n <= k; ++n) {
    std::string column = "col_" + std::to_string(n);
    if (auto s = add_column(ctx, column, "TEXT"); !s) return s;
    ctx.text_columns.push_back(std::move(column));
  }
  for (std::size_t n = m + 1; n <= k; ++n) {
    std::string column = "col_" + std::to_string(n) + "_real";
    if (auto s = add_column(ctx, column, "REAL"); !s) return s;
    ctx.real_columns.push_back(std::move(column));
    ctx.undecided_indexes.push_back({false, n - 1});
  }
  for (std::size_t n = m + 1; n <= k; ++n) {
    std::string column = "col_" + std::to_string(n) + "_date";
    if (auto s = add_column(ctx, column, "INTEGER"); !s) return s;
    ctx.date_columns.push_back(std::move(column));
    ctx.undecided_indexes.push_back({true, n - 1});
  }
  return ok_status();
}

// Rows per INSERT: a statement of many rows keeps its table and index cursors open from row to
// row, so each row appends where the last one ended instead of searching from the root.
constexpr std::size_t kRowsPerInsert = 64;

std::string insert_text(const ImportContext& ctx, std::size_t width, std::size_t rows) {
  std::string s = "INSERT INTO " + quote_ident(ctx.table) + " (ordinal";
  for (const auto* list : {&ctx.text_columns, &ctx.real_columns, &ctx.date_columns}) {
    for (std::size_t i = 0; i < width; ++i) s += ", " + quote_ident((*list)[i]);
  }
  s += ") VALUES ";
  std::string marks = "(?";
  for (std::size_t i = 0; i < 3 * width; ++i) marks += ", ?";
  marks += ")";
  s.reserve(s.size() + rows * (marks.size() + 2));
  for (std::size_t r = 0; r < rows; ++r) {
    if (r > 0) s += ", ";
    s += marks;
  }
  s += ";";
  return s;
}

// Rows of `width` that one statement may take within the connection's parameter limit.
std::size_t rows_per_insert(sqlite3* db, std::size_t width) {
  const auto limit = static_cast<std::size_t>(sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1));
  return std::clamp<std::size_t>(limit / (1 + 3 * width), 1, kRowsPerInsert);
}

// Binds `count` rows from `rows[first]` to `stmt`, each as its line number, its texts, its
// numbers and its dates. The texts stay in the batch's buffer until the statement has run.
int bind_rows(sqlite3_stmt* stmt, const PendingBatch& batch, std::size_t first, std::size_t count) {
  int at = 1;
  for (std::size_t r = first; r < first + count; ++r) {
    const PendingInsert& row = batch.rows[r];
    const PendingField* fields = batch.fields.data() + row.first_field;
    int rc = sqlite3_bind_double(stmt, at++, row.ordinal);
    for (std::size_t i = 0; i < row.width && rc == SQLITE_OK; ++i) {
      rc = sqlite3_bind_text(stmt, at++, batch.text.data() + fields[i].text_begin,
                             static_cast<int>(fields[i].text_end - fields[i].text_begin),
                             SQLITE_STATIC);
    }
    for (std::size_t i = 0; i < row.width && rc == SQLITE_OK; ++i) {
      rc = fields[i].has_number ? sqlite3_bind_double(stmt, at, fields[i].number)
                                : sqlite3_bind_null(stmt, at);
      ++at;
    }
    for (std::size_t i = 0; i < row.width && rc == SQLITE_OK; ++i) {
      rc = fields[i].has_date ? sqlite3_bind_int64(stmt, at, fields[i].date)
                              : sqlite3_bind_null(stmt, at);
      ++at;
    }
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// Runs the rows in queue order: consecutive rows of one width go in statements of several rows
// each. A statement is prepared once for each width and row count that the batch needs.
Status insert_rows(sqlite3* db, const ImportContext& ctx, const PendingBatch& batch) {
  struct Prepared {
    std::size_t width;
    std::size_t rows;
    Stmt stmt;
  };
  std::vector<Prepared> prepared;
  std::size_t r = 0;
  while (r < batch.rows.size()) {
    const std::size_t width = batch.rows[r].width;
    std::size_t run = 1;
    const std::size_t most = rows_per_insert(db, width);
    while (run < most && r + run < batch.rows.size() && batch.rows[r + run].width == width) ++run;
    auto found = std::find_if(prepared.begin(), prepared.end(),
                              [&](const Prepared& p) { return p.width == width && p.rows == run; });
    if (found == prepared.end()) {
      auto made = prepare_single(db, insert_text(ctx, width, run));
      if (!made) return std::move(made).take_error();
      prepared.push_back({width, run, std::move(made).value()});
      found = prepared.end() - 1;
    }
    sqlite3_stmt* stmt = found->stmt.get();
    if (int rc = bind_rows(stmt, batch, r, run); rc != SQLITE_OK) {
      sqlite3_reset(stmt);
      return error(error_text(db, rc));
    }
    auto rc = step(db, stmt);
    sqlite3_reset(stmt);
    if (!rc) return std::move(rc).take_error();
    r += run;
  }
  return ok_status();
}

// One transaction; on any failure it is rolled back and none of its rows stays.
Status write_rows_locked(sqlite3* db, const ImportContext& ctx, const PendingBatch& batch) {
  Status s = execute(db, "BEGIN DEFERRED");
  if (!s) return s;
  s = insert_rows(db, ctx, batch);
  if (s) s = execute(db, "COMMIT");
  if (!s && sqlite3_get_autocommit(db) == 0) (void)execute(db, "ROLLBACK");
  return s;
}

bool batch_has_value(const PendingBatch& batch, ShadowColumn c) {
  for (const PendingInsert& row : batch.rows) {
    if (c.index >= row.width) continue;
    const PendingField& f = batch.fields[row.first_field + c.index];
    if (c.date ? f.has_date : f.has_number) return true;
  }
  return false;
}

// Before the batch is written: the columns added since the last batch that it leaves all NULL
// get their index now, one lock hold each; the others wait for the end of the import.
Status decide_indexes(ImportContext& ctx, const PendingBatch& batch) {
  for (ShadowColumn c : ctx.undecided_indexes) {
    if (batch_has_value(batch, c)) {
      ctx.deferred_indexes.push_back(c);
    } else if (auto s = execute_alone(ctx, create_index_sql(ctx, c)); !s) {
      return s;
    }
  }
  ctx.undecided_indexes.clear();
  return ok_status();
}

Status widen_for(ImportContext& ctx, const PendingBatch& batch) {
  for (std::size_t k : batch.widenings) {
    if (k <= ctx.text_columns.size()) continue;
    if (auto s = widen(ctx, k); !s) return s;
  }
  return ok_status();
}

// Queues the row of the record in `line_buffer`, numbered `n`.
void queue_record(ImportContext& ctx, std::uint64_t n) {
  const std::string_view text = ctx.line_buffer;
  SplitState& split = ctx.split;
  split.fields.emplace_back(split.field_start, text.size());
  const std::size_t k = split.fields.size();
  PendingBatch& batch = ctx.batch;
  if (k > ctx.width) {
    ctx.width = k;
    batch.widenings.push_back(k);
  }
  const std::size_t width = ctx.width;

  batch.rows.push_back({static_cast<double>(n), width, batch.fields.size()});
  for (std::size_t i = 0; i < width; ++i) {
    PendingField f{};
    f.text_begin = batch.text.size();
    if (i < k) {
      const auto [begin, end] = split.fields[i];
      append_field_text(text.substr(begin, end - begin), batch.text);
    }
    f.text_end = batch.text.size();
    const std::string_view field(batch.text.data() + f.text_begin, f.text_end - f.text_begin);
    if (auto number = number_shadow(field)) {
      f.number = *number;
      f.has_number = true;
    }
    if (auto date = date_shadow(field)) {
      f.date = *date;
      f.has_date = true;
    }
    batch.fields.push_back(f);
  }
}

// A line buffer grown this much past the usual line, by a giant record, gives its memory back
// rather than hold the record's size for the rest of the import.
constexpr std::size_t kLineBufferKeptBytes = 4 << 20;

void end_record(ImportContext& ctx) {
  ctx.line_buffer.clear();
  if (ctx.line_buffer.capacity() > kLineBufferKeptBytes) ctx.line_buffer.shrink_to_fit();
  ctx.split.reset();
  ctx.record_open = false;
  ctx.open_line_end.clear();
}

}  // namespace

Status import_csv_line(ImportContext& ctx, std::string_view line, std::string_view line_end) {
  decide_encoding(ctx, line);
  const std::uint64_t n = ++ctx.line_count;
  if (ctx.record_open) {
    ctx.line_buffer += ctx.open_line_end;
  } else {
    ctx.line_buffer.clear();
    ctx.split.reset();
  }
  decode_line(ctx, line, ctx.line_buffer);
  if (!scan_record(ctx.line_buffer, ctx.split)) {
    ctx.record_open = true;
    ctx.open_line_end.assign(line_end);
    return ok_status();
  }
  queue_record(ctx, n);
  end_record(ctx);
  if (n % kImportBatchLines != 0) return ok_status();
  if (ctx.writer) return hand_off(*ctx.writer, ctx.batch);
  Status s = write_batch(ctx, ctx.batch);
  ctx.batch.clear();
  return s;
}

Status write_batch(ImportContext& ctx, const PendingBatch& batch) {
  if (auto s = widen_for(ctx, batch); !s) return s;
  if (auto s = decide_indexes(ctx, batch); !s) return s;
  return with_store(ctx.connection, [&](LockedStore& store) -> Status {
    if (auto w = write_rows_locked(store.db, ctx, batch); !w) return w;
    if (ctx.first_batch_pending) ctx.app.send(kEventFirst, Json(nullptr));
    ctx.first_batch_pending = false;
    return ok_status();
  });
}

Status finish_csv_import(ImportContext& ctx) {
  if (ctx.record_open) {
    queue_record(ctx, ctx.line_count);
    end_record(ctx);
  }
  if (ctx.writer) {
    if (auto d = drain(*ctx.writer); !d) {
      ctx.batch.clear();
      return d;
    }
  }
  const Json table(ctx.table);
  Status s = widen_for(ctx, ctx.batch);
  if (s) s = decide_indexes(ctx, ctx.batch);
  if (!s) {
    ctx.batch.clear();
    return s;
  }
  s = with_store(ctx.connection, [&](LockedStore& store) -> Status {
    if (auto w = write_rows_locked(store.db, ctx, ctx.batch); !w) return w;
    if (ctx.deferred_indexes.empty()) ctx.app.send(kEventOpen, table);
    return ok_status();
  });
  ctx.batch.clear();
  if (!s) return s;
  for (std::size_t i = 0; i < ctx.deferred_indexes.size(); ++i) {
    const std::string sql = create_index_sql(ctx, ctx.deferred_indexes[i]);
    const bool last = i + 1 == ctx.deferred_indexes.size();
    Status made = with_store(ctx.connection, [&](LockedStore& store) -> Status {
      if (auto e = create_deferred_index(store.db, sql); !e) return e;
      if (last) ctx.app.send(kEventOpen, table);
      return ok_status();
    });
    if (!made) return made;
  }
  ctx.deferred_indexes.clear();
  return ok_status();
}

void build_remaining_indexes(ImportContext& ctx) {
  for (const auto* list : {&ctx.undecided_indexes, &ctx.deferred_indexes}) {
    for (ShadowColumn c : *list) (void)execute_alone(ctx, create_index_sql(ctx, c));
  }
  ctx.undecided_indexes.clear();
  ctx.deferred_indexes.clear();
}

}  // namespace orvel
