// Parts of one piece of work run at once: each part once, and a part that fails on a helper
// thread answered on the calling thread instead of ending the process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

#include "base/side_by_side.h"

namespace orvel {
namespace {

TEST(SideBySide, RunsEveryPartOncePartZeroOnTheCallingThread) {
  for (std::size_t parts : {0u, 1u, 2u, 8u}) {
    std::vector<std::atomic<int>> runs(parts);
    std::thread::id zero;
    run_side_by_side(parts, [&](std::size_t k) {
      ++runs[k];
      if (k == 0) zero = std::this_thread::get_id();
    });
    for (std::size_t k = 0; k < parts; ++k) EXPECT_EQ(runs[k].load(), 1) << parts << " parts";
    if (parts > 0) {
      EXPECT_EQ(zero, std::this_thread::get_id());
    }
  }
}

TEST(SideBySide, AFailingPartIsThrownHereOnceEveryPartHasEnded) {
  std::atomic<int> ended{0};
  EXPECT_THROW(run_side_by_side(4,
                                [&](std::size_t k) {
                                  if (k == 2) throw std::bad_alloc();
                                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                  ++ended;
                                }),
               std::bad_alloc);
  EXPECT_EQ(ended.load(), 3);
}

}  // namespace
}  // namespace orvel
