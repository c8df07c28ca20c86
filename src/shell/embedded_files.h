// The page's files, compiled into the program compressed with Brotli.
//
// A table is a span of entries sorted by key (byte order); keys are paths from the root of the
// built page, beginning with "/". The program's own table is generated at build time from the
// page's build output.
//
// Thread-safety: tables are immutable; every function here may be called from any thread.
#ifndef ORVEL_SHELL_EMBEDDED_FILES_H_
#define ORVEL_SHELL_EMBEDDED_FILES_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvel {

struct EmbeddedFile {
  std::string_view key;
  const unsigned char* compressed;
  std::size_t compressed_size;
};

using EmbeddedTable = std::span<const EmbeddedFile>;

// The entry whose key is exactly `key`, or nullptr.
const EmbeddedFile* find_embedded(EmbeddedTable table, std::string_view key);

// The file's bytes, decompressed anew on every call.
Result<std::string> decompress_embedded(const EmbeddedFile& file);

// The program's table and its script hash list ("'sha256-BASE64'" for each ".js" file), both
// generated at build time.
EmbeddedTable program_embedded_files();
std::span<const std::string_view> program_script_hashes();

}  // namespace orvel

#endif  // ORVEL_SHELL_EMBEDDED_FILES_H_
