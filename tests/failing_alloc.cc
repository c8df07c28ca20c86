/*
 * Routes every global new through allocate, which counts down a per-thread counter set by
 * fail_allocation_after and throws std::bad_alloc when it reaches zero. Every delete form hands
 * memory back to free.
 */
#include "failing_alloc.h"

#include <cstdlib>
#include <new>

namespace orvel::testing {
namespace {

thread_local long countdown = 0;

void* allocate(std::size_t size) {
  // With countdown 3, the first two calls leave 2 and 1 and the third throws. The counter then
  // stays 0, so the failure happens once.
  if (countdown > 0 && --countdown == 0) throw std::bad_alloc();
  // Every form below frees with free(), so the sanitizers see matching pairs.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void fail_allocation_after(long n) { countdown = n; }

bool disarm_failing_allocation() {
  // True means the armed failure never fired.
  const bool pending = countdown > 0;
  countdown = 0;
  return pending;
}

}  // namespace orvel::testing

void* operator new(std::size_t size) { return orvel::testing::allocate(size); }
void* operator new[](std::size_t size) { return orvel::testing::allocate(size); }
// The nothrow forms turn the planned failure into a null return.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return orvel::testing::allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return orvel::testing::allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
