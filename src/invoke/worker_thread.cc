/*
 * Runs work on its own pthread with a chosen stack size and counts threads whose work has not yet
 * finished. It can also join each thread before returning, so that works run one at a time.
 */
#include "invoke/worker_thread.h"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace orvel {
namespace {

std::atomic<std::size_t> g_running{0};
std::atomic<bool> g_wait_for_each{false};

void* run_work(void* arg) {
  {
    // The unique_ptr frees the heap copy of the work whether it returns or throws. Exceptions are
    // swallowed, so the thread always reaches the decrement.
    std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(arg));
    try {
      (*work)();
    } catch (...) {
    }
  }
  g_running.fetch_sub(1);
  return nullptr;
}

}  // namespace

Status start_detached_thread(std::function<void()> work, std::size_t stack_bytes) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) {
    return error(std::string("failed to spawn thread: ") + std::strerror(rc));
  }
  pthread_attr_setstacksize(&attr, stack_bytes);
  const bool wait = g_wait_for_each.load();
  pthread_attr_setdetachstate(&attr, wait ? PTHREAD_CREATE_JOINABLE : PTHREAD_CREATE_DETACHED);
  auto* heap_work = new std::function<void()>(std::move(work));
  // The count rises before the thread exists, so running_detached_threads never misses a started
  // work. It is undone if creation fails.
  g_running.fetch_add(1);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, run_work, heap_work);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    g_running.fetch_sub(1);
    delete heap_work;
    return error(std::string("failed to spawn thread: ") + std::strerror(rc));
  }
  if (wait) pthread_join(thread, nullptr);
  return ok_status();
}

std::size_t running_detached_threads() { return g_running.load(); }

void wait_for_each_worker(bool wait) { g_wait_for_each.store(wait); }

}  // namespace orvel
