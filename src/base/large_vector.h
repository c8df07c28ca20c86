// Vectors for the millions of ids a page read keeps per sheet. A block of 2 MiB or more is
// mapped on its own and offered to the kernel for huge pages: filling a new 40 MB vector of ids
// otherwise takes one page fault per 4 KiB, which measured as a large share of ranking a sheet
// of millions of rows. Smaller blocks come from operator new as usual.
//
// Failing to map answers std::bad_alloc, as operator new does. Thread-safety: as std::vector.
#ifndef ORVEL_BASE_LARGE_VECTOR_H_
#define ORVEL_BASE_LARGE_VECTOR_H_

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace orvel {

template <class T>
struct LargeAllocator {
  using value_type = T;
  static constexpr std::size_t kHuge = std::size_t{2} << 20;

  LargeAllocator() = default;
  template <class U>
  LargeAllocator(const LargeAllocator<U>&) {}

  static std::size_t mapped_size(std::size_t n) { return (n * sizeof(T) + kHuge - 1) / kHuge * kHuge; }

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    if (n * sizeof(T) < kHuge) return static_cast<T*>(::operator new(n * sizeof(T)));
    // Mapped with room to start on a huge page's boundary; the rest is given back.
    const std::size_t size = mapped_size(n);
    void* mapped = mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    char* start = static_cast<char*>(mapped);
    char* p = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + kHuge - 1) /
                                      kHuge * kHuge);
    if (p != start) munmap(start, static_cast<std::size_t>(p - start));
    if (std::size_t tail = static_cast<std::size_t>(start + size + kHuge - (p + size)); tail != 0)
      munmap(p + size, tail);
    // Only advice: where huge pages are off the block stays in small pages.
    madvise(p, size, MADV_HUGEPAGE);
    return reinterpret_cast<T*>(p);
  }

  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) < kHuge) {
      ::operator delete(p);
    } else {
      munmap(p, mapped_size(n));
    }
  }

  template <class U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

}  // namespace orvel

#endif  // ORVEL_BASE_LARGE_VECTOR_H_
