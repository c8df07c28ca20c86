// The per-line step of a CSV import, and the writing of the rows it queues.
//
// The import worker owns one ImportContext for the whole import and lends it to every call, in
// file order. Decoding, splitting and the typed values are computed without the store's lock;
// the lock is taken once per added column, once per batch of 1,000 lines and once per shadow
// index, which is built after the last batch.
//
// A full batch is written either at once, on the calling thread, or, when the context has a
// BatchWriter, on the writer's thread while the caller goes on reading.
//
// Thread-safety: the reading half of an ImportContext (the fields up to `batch`) belongs to the
// thread that calls import_csv_line; the writing half (the table's columns and indexes, and
// `first_batch_pending`) to whichever thread writes batches: the writer's while one runs, the
// caller's otherwise. Several imports may run at once, each with its own context; they share
// only the store.
#ifndef ORVEL_INVOKE_IMPORT_LINE_H_
#define ORVEL_INVOKE_IMPORT_LINE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db_manager.h"
#include "invoke/app_handle.h"
#include "invoke/encoding.h"
#include "invoke/import_encoding.h"
#include "invoke/import_split.h"
#include "base/result.h"

namespace orvel {

// Lines per written batch.
inline constexpr std::uint64_t kImportBatchLines = 1000;

// One queued row: its line number, the width (CSV columns) that its INSERT names, and where
// its fields start in the batch's field list.
struct PendingInsert {
  double ordinal;
  std::size_t width;
  std::size_t first_field;
};

// The values of one queued field: its text, as a range of the batch's text buffer, and its
// number and date shadows, each bound as NULL when absent.
struct PendingField {
  std::size_t text_begin;
  std::size_t text_end;
  double number;
  std::int64_t date;
  bool has_number;
  bool has_date;
};

// The rows queued since the last written batch, in line order. The values of all rows share
// three flat buffers, so a queued field costs no allocation of its own. `widenings` lists the
// widths (CSV columns) the table must reach before the rows are written, in the order the
// lines asked for them.
struct PendingBatch {
  std::vector<PendingInsert> rows;
  std::vector<PendingField> fields;
  std::string text;
  std::vector<std::size_t> widenings;

  // A text buffer grown this large by a giant record gives its memory back when cleared, so
  // that a reused batch doesn't hold the record's size for the rest of the import.
  static constexpr std::size_t kTextKeptBytes = 64 << 20;

  bool empty() const { return rows.empty() && widenings.empty(); }
  void clear() {
    rows.clear();
    fields.clear();
    text.clear();
    if (text.capacity() > kTextKeptBytes) text.shrink_to_fit();
    widenings.clear();
  }
};

struct ImportContext;

// Writes full batches on a thread of its own (import_pipeline.h).
struct BatchWriter;

// A shadow column by kind and position: `real_columns[index]` or `date_columns[index]`.
struct ShadowColumn {
  bool date;
  std::size_t index;
};

struct ImportContext {
  // Reading.
  std::uint64_t line_count = 0;
  // Shift_JIS only until the encoding is decided.
  TextEncoding encoding = TextEncoding::kShiftJis;
  // ASCII bytes read alike in UTF-8, Shift_JIS and EUC-JP, so the choice waits for the input's
  // first byte of 0x80 or more (or a byte-order mark on the first line).
  bool encoding_decided = false;
  // The decoded text of the record being read. Empty between calls, except while a record that
  // a line end inside quotes left open waits for its next line.
  std::string line_buffer;
  // CSV columns of the widest record so far: the width every queued row is filled to.
  std::size_t width = 0;
  // The open record: where its scan stands, and the line end that follows its text so far.
  SplitState split;
  bool record_open = false;
  std::string open_line_end;
  PendingBatch batch;
  BatchWriter* writer = nullptr;

  // Set before the import starts; read by both halves.
  ConnectionHandle connection;
  std::string table;
  AppHandle app;

  // Writing.
  std::vector<std::string> text_columns;
  std::vector<std::string> real_columns;
  std::vector<std::string> date_columns;
  bool first_batch_pending = true;

  // Shadow columns added since the last written batch, whose index is not yet decided. A
  // column that the batch leaves all NULL gets its index before the batch is written: NULL keys
  // arriving in rowid order append to the index at almost no cost. Any other column's index is
  // built after the last batch, one lock hold each, since sorting a whole column once costs far
  // less than keeping its index in order through random inserts.
  std::vector<ShadowColumn> undecided_indexes;
  std::vector<ShadowColumn> deferred_indexes;
};

// Decides the encoding ahead of the lines, from the input's bytes rather than from one line, so
// that the lines after a short first line beyond ASCII tell too. `input` is the input read so far
// from any byte before its first byte of 0x80 or more, and at least kEncodingSampleBytes from
// that byte unless the input ends (`input_ends`); only ASCII lines may have been handed to
// import_csv_line before. Input that begins with a byte-order mark is left to the first line's
// step: pass `at_start` when `input` begins at the input's first byte.
void decide_encoding_ahead(ImportContext& ctx, std::string_view input, bool input_ends,
                           bool at_start);

// Imports one physical line: `line` is its bytes without the line end, `line_end` the line end
// as it stood in the file ("\r", "\n", "\r\n", or empty for a last line without one). Numbers
// the line, decodes and splits it (deciding the encoding from the line itself when nothing
// decided it ahead), queues its row and, when the line's number is a multiple of
// 1,000, writes the batch (or hands it to the context's writer): the table is widened to the
// batch's records, then the rows are written, and emit-first is sent after the first batch.
// A line that ends inside quotes queues nothing; its text, followed by its line end, begins the
// record that the next line continues. Fails with SQLite's text when a statement fails; the
// failing batch is rolled back.
Status import_csv_line(ImportContext& ctx, std::string_view line, std::string_view line_end);

// Widens the table for `batch`, decides the indexes of its new shadow columns and writes its
// rows in one transaction, sending emit-first after the import's first batch. Uses and changes
// only the writing half of `ctx`. Fails with SQLite's text; the failing transaction is rolled
// back, and columns added before the failure stay.
Status write_batch(ImportContext& ctx, const PendingBatch& batch);

// Ends the import after its last line: queues a record still open, waits for the context's
// writer to write what it was handed (and fails as it did), writes the rows still queued in
// one transaction, builds the deferred shadow indexes (one lock hold each) and sends
// emit-open with the table name under the last lock hold. Fails with SQLite's text.
Status finish_csv_import(ImportContext& ctx);

// Builds every shadow index not yet made, ignoring failures: what a failed import does, so that
// the rows it kept stay sortable at speed.
void build_remaining_indexes(ImportContext& ctx);

}  // namespace orvel

#endif  // ORVEL_INVOKE_IMPORT_LINE_H_
