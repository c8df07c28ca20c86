// Running a few parts of one piece of work at once.
//
// Thread-safety: the parts run concurrently and must share nothing unguarded but what each
// only reads; part 0 runs on the calling thread, so it alone may use what that thread owns
// (the store's connection under its lock, say).
#ifndef ORVEL_BASE_SIDE_BY_SIDE_H_
#define ORVEL_BASE_SIDE_BY_SIDE_H_

#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace orvel {

// Runs work(0) to work(parts - 1): part 0 on this thread, every other part on a thread of its
// own, or on this thread before part 0 when no thread is to be had. Returns once every part
// has ended; an exception that left a part (out of memory, say) is thrown again here then, the
// one of the lowest part, so that a failing helper thread answers as this thread would instead
// of ending the process.
template <class Work>
void run_side_by_side(std::size_t parts, const Work& work) {
  std::vector<std::exception_ptr> failed(parts);
  auto part = [&](std::size_t k) {
    try {
      work(k);
    } catch (...) {
      failed[k] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(parts);
  for (std::size_t k = 1; k < parts; ++k) {
    try {
      threads.emplace_back(part, k);
    } catch (...) {
      part(k);  // no thread to be had: this one does it
    }
  }
  if (parts > 0) part(0);
  for (auto& t : threads) t.join();
  for (const auto& e : failed) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace orvel

#endif  // ORVEL_BASE_SIDE_BY_SIDE_H_
