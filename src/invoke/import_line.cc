#include "invoke/import_line.h"

#include <algorithm>

#include "invoke/import_encoding.h"
#include "invoke/import_values.h"
#include "invoke/sql_text.h"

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
    ctx.deferred_indexes.push_back({false, n - 1});
  }
  for (std::size_t n = m + 1; n <= k; ++n) {
    std::string column = "col_" + std::to_string(n) + "_date";
    if (auto s = add_column(ctx, column, "INTEGER"); !s) return s;
    ctx.date_columns.push_back(std::move(column));
    ctx.deferred_indexes.push_back({true, n - 1});
  }
  return ok_status();
}

const std::string& insert_text(ImportContext& ctx) {
  const std::size_t k = ctx.text_columns.size();
  if (ctx.insert_text_width == k && !ctx.insert_text.empty()) return ctx.insert_text;
  std::string& s = ctx.insert_text;
  s = "INSERT INTO " + quote_ident(ctx.table) + " (ordinal";
  for (const auto* list : {&ctx.text_columns, &ctx.real_columns, &ctx.date_columns}) {
    for (const auto& name : *list) s += ", " + quote_ident(name);
  }
  s += ") VALUES (?";
  for (std::size_t i = 0; i < 3 * k; ++i) s += ", ?";
  s += ");";
  ctx.insert_text_width = k;
  return s;
}

Status insert_rows(sqlite3* db, const std::vector<PendingInsert>& rows) {
  Stmt stmt;
  const std::string* prepared = nullptr;
  for (const PendingInsert& row : rows) {
    // Consecutive rows of one width share their text, so they share one prepared statement.
    if (prepared == nullptr || *prepared != row.statement) {
      auto made = prepare_single(db, row.statement);
      if (!made) return std::move(made).take_error();
      stmt = std::move(made).value();
      prepared = &row.statement;
    }
    for (std::size_t i = 0; i < row.parameters.size(); ++i) {
      int rc = SQLITE_OK;
      const SqlValue& v = row.parameters[i];
      const int at = static_cast<int>(i) + 1;
      if (const auto* d = std::get_if<double>(&v)) {
        rc = sqlite3_bind_double(stmt.get(), at, *d);
      } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
        rc = sqlite3_bind_int64(stmt.get(), at, *n);
      } else if (const auto* t = std::get_if<std::string>(&v)) {
        rc = sqlite3_bind_text(stmt.get(), at, t->data(), static_cast<int>(t->size()),
                               SQLITE_STATIC);
      } else {
        rc = sqlite3_bind_null(stmt.get(), at);
      }
      if (rc != SQLITE_OK) return error(error_text(db, rc));
    }
    auto rc = step(db, stmt.get());
    sqlite3_reset(stmt.get());
    if (!rc) return std::move(rc).take_error();
  }
  return ok_status();
}

// One transaction; on any failure it is rolled back and none of its rows stays.
Status write_rows_locked(sqlite3* db, const std::vector<PendingInsert>& rows) {
  Status s = execute(db, "BEGIN DEFERRED");
  if (!s) return s;
  s = insert_rows(db, rows);
  if (s) s = execute(db, "COMMIT");
  if (!s && sqlite3_get_autocommit(db) == 0) (void)execute(db, "ROLLBACK");
  return s;
}

Status write_batch(ImportContext& ctx) {
  Status s = with_store(ctx.connection, [&](LockedStore& store) -> Status {
    if (auto w = write_rows_locked(store.db, ctx.batch); !w) return w;
    if (ctx.first_batch_pending) ctx.app.send(kEventFirst, Json(nullptr));
    ctx.first_batch_pending = false;
    return ok_status();
  });
  ctx.batch.clear();
  return s;
}

// Queues the row of the record in `line_buffer`, numbered `n`.
Status queue_record(ImportContext& ctx, std::uint64_t n) {
  const std::string_view text = ctx.line_buffer;
  SplitState& split = ctx.split;
  split.fields.emplace_back(split.field_start, text.size());
  const std::size_t k = split.fields.size();
  if (k > ctx.text_columns.size()) {
    if (auto s = widen(ctx, k); !s) return s;
  }
  const std::size_t width = ctx.text_columns.size();

  PendingInsert row;
  row.statement = insert_text(ctx);
  row.parameters.resize(1 + 3 * width);
  row.parameters[0] = static_cast<double>(n);
  for (std::size_t i = 0; i < width; ++i) {
    std::string field;
    if (i < k) {
      const auto [begin, end] = split.fields[i];
      append_field_text(text.substr(begin, end - begin), field);
    }
    if (auto number = number_shadow(field)) row.parameters[1 + width + i] = *number;
    if (auto date = date_shadow(field)) row.parameters[1 + 2 * width + i] = *date;
    row.parameters[1 + i] = std::move(field);
  }
  ctx.batch.push_back(std::move(row));
  return ok_status();
}

void end_record(ImportContext& ctx) {
  ctx.line_buffer.clear();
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
  Status s = queue_record(ctx, n);
  end_record(ctx);
  if (!s) return s;
  if (n % kImportBatchLines == 0) return write_batch(ctx);
  return ok_status();
}

Status finish_csv_import(ImportContext& ctx) {
  if (ctx.record_open) {
    Status s = queue_record(ctx, ctx.line_count);
    end_record(ctx);
    if (!s) return s;
  }
  const Json table(ctx.table);
  Status s = with_store(ctx.connection, [&](LockedStore& store) -> Status {
    if (auto w = write_rows_locked(store.db, ctx.batch); !w) return w;
    if (ctx.deferred_indexes.empty()) ctx.app.send(kEventOpen, table);
    return ok_status();
  });
  ctx.batch.clear();
  if (!s) return s;
  for (std::size_t i = 0; i < ctx.deferred_indexes.size(); ++i) {
    const std::string sql = create_index_sql(ctx, ctx.deferred_indexes[i]);
    const bool last = i + 1 == ctx.deferred_indexes.size();
    Status made = with_store(ctx.connection, [&](LockedStore& store) -> Status {
      if (auto e = execute(store.db, sql); !e) return e;
      if (last) ctx.app.send(kEventOpen, table);
      return ok_status();
    });
    if (!made) return made;
  }
  ctx.deferred_indexes.clear();
  return ok_status();
}

void build_remaining_indexes(ImportContext& ctx) {
  for (ShadowColumn c : ctx.deferred_indexes) (void)execute_alone(ctx, create_index_sql(ctx, c));
  ctx.deferred_indexes.clear();
}

}  // namespace orvel
