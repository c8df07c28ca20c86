// Writing an import's full batches on a thread of its own, so that reading and converting the
// next batch goes on while the last one is written.
//
// The reading thread hands over each full batch; the writer widens the table, decides indexes
// and writes the rows, batch after batch in the order handed over, exactly as the reading
// thread would have done itself. At most two batches wait, so memory stays flat however fast
// the file is read. The first failure stops the writing: later batches are dropped and the
// reading thread gets the failure at its next hand-over or when it drains the writer.
//
// Thread-safety: hand_off and drain are called by the thread that reads the import; the
// writer's own thread is internal. The writing half of the ImportContext belongs to the writer
// from start_batch_writer until drain returns.
#ifndef ORVEL_INVOKE_IMPORT_PIPELINE_H_
#define ORVEL_INVOKE_IMPORT_PIPELINE_H_

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "invoke/import_line.h"
#include "base/result.h"
#include "thread_annotations.h"

namespace orvel {

struct BatchWriter {
  ImportContext* ctx = nullptr;
  std::mutex mu;
  std::condition_variable changed;
  std::deque<PendingBatch> queued GUARDED_BY(mu);
  // Written batches, kept for their buffers' capacity.
  std::vector<PendingBatch> spare GUARDED_BY(mu);
  bool closing GUARDED_BY(mu) = false;
  std::optional<Error> failure GUARDED_BY(mu);
  std::thread thread;

  // Drains a writer still running, so that its thread never outlives the context it writes.
  ~BatchWriter();
};

// Starts `writer` for `ctx` and sets `ctx.writer`. Fails, with `ctx` unchanged, when no thread
// can be started; the import then writes its batches itself.
Status start_batch_writer(BatchWriter& writer, ImportContext& ctx);

// Queues `batch` for writing and leaves an empty batch in its place, waiting while two are
// queued. Fails with the writer's failure once there is one; nothing is queued then.
Status hand_off(BatchWriter& writer, PendingBatch& batch);

// Waits until every queued batch is written or dropped, ends the writer's thread and clears
// `ctx.writer`. Returns the writer's failure, if any. Calling it again returns ok.
Status drain(BatchWriter& writer);

}  // namespace orvel

#endif  // ORVEL_INVOKE_IMPORT_PIPELINE_H_
