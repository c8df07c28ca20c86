/*
 * Picks how a file's lines are cut from its leading byte-order mark, and keeps the carry's single
 * malloc'd block: append grows it through resize_block before copying, and drop_front shifts the
 * kept tail forward and may shrink the block.
 */
#include "invoke/import_read.h"

#include <algorithm>

namespace orvel {

SplitMode split_mode_for(std::string_view first_bytes) {
  if (first_bytes.starts_with("\xFE\xFF")) return SplitMode::kUtf16Be;
  if (first_bytes.starts_with("\xFF\xFE")) return SplitMode::kUtf16Le;
  return SplitMode::kBytes;
}

void CarryBuffer::append(std::string_view more) {
  if (more.size() > capacity - size) {
    // Doubling keeps a long run of appends linear overall; from an empty block, or for a large
    // chunk, the block gets exactly size + more.size().
    import_read_detail::resize_block(*this, std::max(2 * capacity, size + more.size()));
  }
  if (!more.empty()) std::memcpy(bytes + size, more.data(), more.size());
  size += more.size();
}

void CarryBuffer::drop_front(std::size_t count) {
  size -= count;
  if (count > 0 && size > 0) std::memmove(bytes, bytes + count, size);
  if (capacity > kCarryKeptBytes && capacity > 2 * size) {
    import_read_detail::resize_block(*this, std::max(size, kImportChunkBytes));
  }
}

}  // namespace orvel
