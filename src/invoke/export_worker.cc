// The export worker: one sheet, or one page of it, written to a CSV file.
//
// The rows go into a new file beside the target, which is created and given its byte-order
// mark before the store's lock is taken; from then on the lock is held without a break until
// the file is in place and emit-finish has gone out, so the whole selection comes from one
// unchanging state of the store, and the target changes only to a whole export. Rows are
// written while the statement steps, through a buffer of fixed size, so memory does not grow
// with the sheet.
#include <pthread.h>
#include <signal.h>

#include <ctime>
#include <string>
#include <vector>

#include "base/sql_text.h"
#include "invoke/csv_writer.h"
#include "invoke/jobs.h"
#include "invoke/output_file.h"
#include "invoke/select_sql.h"

namespace orvel {
namespace {

constexpr std::size_t kFlushBytes = 1 << 20;

// The file being written and the bytes not yet handed to it.
struct OutFile {
  OutputFile file;
  std::string pending;

  // Hands every pending byte to the file.
  Status flush() {
    if (auto s = write_output(file, pending); !s) return s;
    pending.clear();
    return ok_status();
  }
};

// The statement that yields the rows, and where in its result each requested column stands
// (-1: no such column).
struct RowSource {
  Stmt stmt;
  std::vector<int> fields;
};

// Without a sort or filters: the live rows in display order, every column of the table, the
// requested ones found by name as the reads of a page find theirs.
Result<RowSource> display_order_rows(sqlite3* db, const ExportJob& job, bool all) {
  // The unary plus keeps SQLite from answering the WHERE through the deleted_at index, which
  // would sort every live row in a temporary tree before the first one comes out; walking the
  // ordinal index yields the rows already in display order, one at a time.
  std::string sql = "SELECT * FROM " + quote_ident(job.table) +
                    " WHERE +deleted_at IS NULL ORDER BY ordinal ASC, id ASC";
  if (!all && job.limit != 0) {
    sql += " LIMIT " + std::to_string(job.limit) + " OFFSET " + std::to_string(job.offset);
  }
  auto stmt = prepare_single(db, sql);
  if (!stmt) return std::move(stmt).take_error();
  if (auto p = check_no_parameters(stmt->get()); !p) return std::move(p).take_error();
  RowSource src{std::move(stmt).value(), {}};
  for (const auto& name : job.columns) {
    src.fields.push_back(result_column_index(src.stmt.get(), name));
  }
  return src;
}

// With a sort or filters: the page statement of a sheet read, checked as a read checks it, so
// the file holds exactly the rows that read would answer.
Result<RowSource> page_rows(sqlite3* db, const ExportJob& job, bool all) {
  OrderEntries order = job.order.value_or(OrderEntries{});
  const std::vector<Filter> filters = job.filters.value_or(std::vector<Filter>{});
  auto names = sheet_column_names(db, job.table);
  if (!names) return std::move(names).take_error();
  if (auto s = check_select_items(*names, job.columns, order, filters); !s) {
    return std::move(s).take_error();
  }
  // A read without a sort keeps only the first key of the display order; the file keeps the
  // whole order, ties by id, as an export without filters does.
  if (order.empty()) order = {{"ordinal", "asc"}, {"id", "asc"}};
  // The page statement needs at least one column; "id" stands in and is never written.
  const std::vector<std::string> id_only{"id"};
  const auto& columns = job.columns.empty() ? id_only : job.columns;
  std::string sql =
      page_statement(job.table, columns, order, filters, all ? 0 : job.limit, job.offset);
  auto stmt = prepare_single(db, sql);
  if (!stmt) return std::move(stmt).take_error();
  if (auto p = check_no_parameters(stmt->get()); !p) return std::move(p).take_error();
  RowSource src{std::move(stmt).value(), {}};
  for (std::size_t i = 0; i < job.columns.size(); ++i)
    src.fields.push_back(static_cast<int>(i) + 2);
  return src;
}

// Steps through the rows and writes them, then sends emit-finish. Runs under the store's lock.
// The file is put in place before the event, so a page that hears it finds the whole file.
Status write_rows(LockedStore& store, const ConnectionHandle& store_connection,
                  const ExportJob& job, const CsvFormat& format, OutFile& out) {
  const bool all = job.all.value_or(false);
  auto src = job.order || job.filters ? page_rows(store.db, job, all)
                                      : display_order_rows(store.db, job, all);
  if (!src) return std::move(src).take_error();
  sqlite3_stmt* stmt = src->stmt.get();
  std::string scratch;
  for (;;) {
    auto rc = step(store.db, stmt);
    if (!rc) return std::move(rc).take_error();
    if (*rc == SQLITE_DONE) break;
    for (std::size_t i = 0; i < src->fields.size(); ++i) {
      int index = src->fields[i];
      if (index < 0) return error("Invalid column name: " + job.columns[i]);
      auto text = cell_text(stmt, index);
      if (!text) return std::move(text).take_error();
      append_field(*text, format, out.pending, scratch);
      if (i + 1 != src->fields.size()) out.pending.push_back(',');
    }
    out.pending.append(format.line_end);
    if (out.pending.size() >= kFlushBytes) {
      if (auto s = out.flush(); !s) return s;
    }
  }
  if (auto s = out.flush(); !s) return s;
  if (auto s = commit_output_file(store_connection, out.file); !s) return s;
  // A page that can't be told leaves nothing to undo: the file is complete.
  try {
    job.app.send(kEventFinish, Json(nullptr));
  } catch (...) {
  }
  return ok_status();
}

// While it lives, a write to a pipe whose reader has gone fails with EPIPE on this thread
// instead of ending the process by SIGPIPE; a SIGPIPE such a write raised is taken back.
struct NoPipeSignal {
  sigset_t pipe;
  sigset_t old;
  NoPipeSignal() {
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
  }
  ~NoPipeSignal() {
    const timespec none{0, 0};
    while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  NoPipeSignal(const NoPipeSignal&) = delete;
  NoPipeSignal& operator=(const NoPipeSignal&) = delete;
};

}  // namespace

void export_csv_file(ExportJob job) {
  NoPipeSignal no_pipe_signal;
  auto fail = [&job](const std::string& message) {
    job.app.send_worker_error("export", job.table, job.filename, message);
  };
  // Whatever ends the export before the file is in place removes the new file with `out`.
  OutFile out;
  if (auto s = open_output_file(job.connection, job.filename, out.file); !s) {
    return fail(s.error());
  }
  CsvFormat format;
  format.encoding = export_encoding(job.encoding);
  format.line_end = export_line_end(job.line_ending);
  format.quote_all = job.quote_all.value_or(true);
  format.escape_newline = job.escape_newline.value_or(false);
  if (wants_byte_order_mark(job.encoding, job.bom)) {
    out.pending = kUtf8Bom;
    if (auto s = out.flush(); !s) return fail(s.error());
  }
  out.pending.reserve(kFlushBytes + (kFlushBytes >> 2));
  auto done = with_store(job.connection, [&](LockedStore& store) {
    return write_rows(store, job.connection, job, format, out);
  });
  if (!done) fail(done.error());
}

}  // namespace orvel
