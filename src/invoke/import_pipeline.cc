/*
 * Runs an import's batch writer on a thread of its own. hand_off queues full batches under `mu`,
 * and write_queued pops each one and writes it with write_batch outside the lock. The emptied
 * batch goes back to `spare` for its buffers, and the first failure is kept. drain sets `closing`,
 * joins the thread and returns that failure.
 */
#include "invoke/import_pipeline.h"

#include <exception>
#include <system_error>
#include <utility>

namespace orvel {
namespace {

// hand_off blocks while this many batches wait.
constexpr std::size_t kMostQueued = 2;

void write_queued(BatchWriter& w) {
  std::unique_lock<std::mutex> lock(w.mu);
  for (;;) {
    w.changed.wait(lock, [&] { return !w.queued.empty() || w.closing; });
    if (w.queued.empty()) return;  // closing, and nothing left
    PendingBatch batch = std::move(w.queued.front());
    w.queued.pop_front();
    // Once a failure is kept, later batches are dropped unwritten but still recycled.
    const bool failed = w.failure.has_value();
    // Unlocked while writing, so the reader can hand off meanwhile.
    lock.unlock();
    std::optional<Error> failure;
    if (!failed) {
      try {
        if (auto s = write_batch(*w.ctx, batch); !s) failure = error(s.error());
      } catch (const std::exception& e) {
        failure = error(e.what());
      }
    }
    batch.clear();
    lock.lock();
    if (failure && !w.failure) w.failure = std::move(failure);
    w.spare.push_back(std::move(batch));
    w.changed.notify_all();
  }
}

}  // namespace

BatchWriter::~BatchWriter() { (void)drain(*this); }

Status start_batch_writer(BatchWriter& writer, ImportContext& ctx) {
  writer.ctx = &ctx;
  try {
    writer.thread = std::thread([&writer] { write_queued(writer); });
  } catch (const std::system_error& e) {
    writer.ctx = nullptr;
    return error(e.what());
  }
  // Set only after the thread starts, so a failed start leaves `ctx` unchanged.
  ctx.writer = &writer;
  return ok_status();
}

Status hand_off(BatchWriter& writer, PendingBatch& batch) {
  std::unique_lock<std::mutex> lock(writer.mu);
  // Also wakes on failure, so a blocked reader never waits for a writer that stopped writing.
  writer.changed.wait(lock, [&] { return writer.queued.size() < kMostQueued || writer.failure; });
  if (writer.failure) {
    batch.clear();
    return *writer.failure;
  }
  writer.queued.push_back(std::move(batch));
  if (!writer.spare.empty()) {
    batch = std::move(writer.spare.back());
    writer.spare.pop_back();
  } else {
    batch = PendingBatch{};
  }
  writer.changed.notify_all();
  return ok_status();
}

Status drain(BatchWriter& writer) {
  if (!writer.thread.joinable()) return ok_status();
  {
    std::lock_guard<std::mutex> lock(writer.mu);
    writer.closing = true;
  }
  writer.changed.notify_all();
  writer.thread.join();
  if (writer.ctx) writer.ctx->writer = nullptr;
  std::lock_guard<std::mutex> lock(writer.mu);
  // Clears the failure, so a second drain returns ok.
  if (writer.failure) return *std::exchange(writer.failure, std::nullopt);
  return ok_status();
}

}  // namespace orvel
