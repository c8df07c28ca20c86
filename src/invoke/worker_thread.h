// Starting the detached worker threads of the three worker commands.
#ifndef ORVEL_INVOKE_WORKER_THREAD_H_
#define ORVEL_INVOKE_WORKER_THREAD_H_

#include <cstddef>
#include <functional>

#include "base/result.h"

namespace orvel {

inline constexpr std::size_t kWorkerStackBytes = 2 * 1024 * 1024;

// Runs `work` on a new thread with a stack of `stack_bytes`, detached at once: nothing joins,
// watches or cancels it. Fails, without running `work`, when the thread can't be started. An
// exception escaping `work` is swallowed there, so no worker failure ends the process.
Status start_detached_thread(std::function<void()> work,
                             std::size_t stack_bytes = kWorkerStackBytes);

// How many threads started here have not yet finished their work. For drivers and tests that
// must wait for the workers before they exit; the program itself never waits for them.
std::size_t running_detached_threads();

// For harnesses that must replay an input exactly, the fuzz targets: once set, every
// start_detached_thread waits for its thread to end before it returns, so a worker's events all
// come before its command's answer. The work still runs on a thread of its own with the stack
// asked for. The program, the driver and the tests never set it. Set it before any worker starts.
void wait_for_each_worker(bool wait);

}  // namespace orvel

#endif  // ORVEL_INVOKE_WORKER_THREAD_H_
