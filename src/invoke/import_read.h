// Cutting the bytes of a CSV file, read in chunks, into physical lines.
//
// CR, LF and CR LF each end a line; a file may mix them. In the UTF-16 modes the ends are
// whole code units, tested at unit boundaries only. A CR that ends the data read so far waits
// for the next read, so that a CR LF split between two reads is one line end.
//
// Thread-safety: a LineCutter is used by one thread at a time.
#ifndef ORVEL_INVOKE_IMPORT_READ_H_
#define ORVEL_INVOKE_IMPORT_READ_H_

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "base/result.h"

namespace orvel {

// Bytes asked for by one read.
inline constexpr std::size_t kImportChunkBytes = 1 << 20;

enum class SplitMode { kBytes, kUtf16Le, kUtf16Be };

// From the file's first two bytes: FE FF is UTF-16BE, FF FE UTF-16LE, anything else bytes.
SplitMode split_mode_for(std::string_view first_bytes);

// The bytes of a carry. It grows with realloc, which moves a large block's pages instead of
// copying them, so a line of many reads is not copied once more at every doubling.
struct CarryBuffer {
  char* bytes = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;

  CarryBuffer() = default;
  CarryBuffer(const CarryBuffer&) = delete;
  CarryBuffer& operator=(const CarryBuffer&) = delete;
  ~CarryBuffer() { std::free(bytes); }

  std::string_view view() const { return {bytes, size}; }
  // Throws std::bad_alloc when the memory can't be had; the carry is then unchanged.
  void append(std::string_view more);
  // Drops the first `count` bytes, and the spare memory when it is large (kCarryKeptBytes).
  void drop_front(std::size_t count);
};

struct LineCutter {
  SplitMode mode = SplitMode::kBytes;
  // The carry from the last read, followed by the chunk being scanned.
  CarryBuffer data;
  // Bytes at the start of the carry already scanned and found to hold no line end, so that a
  // line longer than a read is scanned once, not once per read. A CR left undecided is not
  // counted: it is looked at again with the next read's bytes after it.
  std::size_t scanned = 0;
};

// A carry this much larger than it needs to be gives its memory back once its long line has
// been handed over, so that one giant line doesn't hold its size for the rest of the import.
inline constexpr std::size_t kCarryKeptBytes = 4 * kImportChunkBytes;

// `on_line(std::string_view line, std::string_view line_end)` receives a line without its end,
// and the end as text: "\r", "\n" or "\r\n". A Status it returns that failed stops the cut.

// Scans the carry followed by `chunk`, handing over every line that ends in it; what follows the
// last line end found stays as the carry.
template <typename OnLine>
Status cut_chunk(LineCutter& cutter, std::string_view chunk, OnLine&& on_line);

// At the end of the file: a CR still undecided ends its line, and a carry that holds any bytes is
// handed over as the last line, with an empty line end.
template <typename OnLine>
Status cut_end(LineCutter& cutter, OnLine&& on_line);

// ---------------------------------------------------------------------------------------------

namespace import_read_detail {

// The units of a mode: is the two-byte unit at `p` a CR or an LF.
inline bool unit_is(SplitMode mode, const char* p, char c) {
  return mode == SplitMode::kUtf16Le ? (p[0] == c && p[1] == '\0') : (p[0] == '\0' && p[1] == c);
}

inline void resize_block(CarryBuffer& b, std::size_t capacity) {
  void* moved = std::realloc(b.bytes, capacity);
  if (moved == nullptr && capacity > 0) throw std::bad_alloc();
  b.bytes = static_cast<char*>(moved);
  b.capacity = capacity;
}

}  // namespace import_read_detail

template <typename OnLine>
Status cut_chunk(LineCutter& cutter, std::string_view chunk, OnLine&& on_line) {
  using import_read_detail::unit_is;
  CarryBuffer& data = cutter.data;
  data.append(chunk);
  const char* d = data.bytes;
  const std::size_t n = data.size;
  std::size_t start = 0;
  std::size_t i = cutter.scanned;
  if (cutter.mode == SplitMode::kBytes) {
    while (i < n) {
      const char c = d[i];
      if (c != '\r' && c != '\n') {
        ++i;
        continue;
      }
      std::string_view end = "\n";
      std::size_t next = i + 1;
      if (c == '\r') {
        if (i + 1 == n) break;  // undecided until the next read
        if (d[i + 1] == '\n') {
          end = "\r\n";
          next = i + 2;
        } else {
          end = "\r";
        }
      }
      if (auto s = on_line(std::string_view(d + start, i - start), end); !s) return s;
      start = i = next;
    }
  } else {
    const SplitMode mode = cutter.mode;
    while (i + 2 <= n) {
      const char* u = d + i;
      std::string_view end;
      std::size_t next = i + 2;
      if (unit_is(mode, u, '\n')) {
        end = "\n";
      } else if (unit_is(mode, u, '\r')) {
        if (i + 4 > n) break;  // undecided until the next read
        if (unit_is(mode, u + 2, '\n')) {
          end = "\r\n";
          next = i + 4;
        } else {
          end = "\r";
        }
      } else {
        i += 2;
        continue;
      }
      if (auto s = on_line(std::string_view(d + start, i - start), end); !s) return s;
      start = i = next;
    }
  }
  cutter.scanned = i - start;
  data.drop_front(start);
  return ok_status();
}

template <typename OnLine>
Status cut_end(LineCutter& cutter, OnLine&& on_line) {
  using import_read_detail::unit_is;
  CarryBuffer& data = cutter.data;
  const std::size_t n = data.size;
  std::size_t rest = 0;  // bytes after a pending CR
  bool pending_cr = false;
  if (cutter.mode == SplitMode::kBytes) {
    pending_cr = n > 0 && data.bytes[n - 1] == '\r';
  } else {
    // The carry starts on a unit boundary; a CR unit with less than a whole unit after it.
    const std::size_t last_unit = n >= 2 ? (n % 2 == 0 ? n - 2 : n - 3) : 0;
    if (n >= 2 && unit_is(cutter.mode, data.bytes + last_unit, '\r')) {
      pending_cr = true;
      rest = n - last_unit - 2;
    }
  }
  std::size_t line_start = 0;
  if (pending_cr) {
    const std::size_t cr_len = cutter.mode == SplitMode::kBytes ? 1 : 2;
    const std::size_t line_len = n - rest - cr_len;
    if (auto s = on_line(std::string_view(data.bytes, line_len), "\r"); !s) return s;
    line_start = line_len + cr_len;
  }
  if (line_start < n) {
    if (auto s = on_line(data.view().substr(line_start), std::string_view()); !s) return s;
  }
  cutter.scanned = 0;
  data.drop_front(n);
  return ok_status();
}

}  // namespace orvel

#endif  // ORVEL_INVOKE_IMPORT_READ_H_
