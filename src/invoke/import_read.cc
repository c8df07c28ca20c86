#include "invoke/import_read.h"

namespace orvel {

SplitMode split_mode_for(std::string_view first_bytes) {
  if (first_bytes.starts_with("\xFE\xFF")) return SplitMode::kUtf16Be;
  if (first_bytes.starts_with("\xFF\xFE")) return SplitMode::kUtf16Le;
  return SplitMode::kBytes;
}

}  // namespace orvel
