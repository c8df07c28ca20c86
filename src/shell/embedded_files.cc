/*
 * Looks up and unpacks the page's embedded files. find_embedded binary-searches a table that must
 * already be sorted by key; decompress_embedded streams one entry through a Brotli decoder,
 * collecting the output in a string and reporting a truncated or damaged stream as corrupt.
 */
#include "shell/embedded_files.h"

#include <algorithm>

#include <brotli/decode.h>

namespace orvel {

const EmbeddedFile* find_embedded(EmbeddedTable table, std::string_view key) {
  // Binary search depends on the table's byte-order sort; an entry out of order can be missed.
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const EmbeddedFile& f, std::string_view k) { return f.key < k; });
  if (it == table.end() || it->key != key) return nullptr;
  return &*it;
}

Result<std::string> decompress_embedded(const EmbeddedFile& file) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return error("out of memory decompressing " + std::string(file.key));
  std::string out;
  const uint8_t* next_in = file.compressed;
  size_t avail_in = file.compressed_size;
  BrotliDecoderResult rc = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    size_t avail_out = 0;
    // With zero output space and null output pointers the decoder keeps its output internally; the
    // inner loop then drains it chunk by chunk with BrotliDecoderTakeOutput.
    rc = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, nullptr, nullptr);
    const uint8_t* chunk;
    size_t chunk_size = 0;
    while ((chunk = BrotliDecoderTakeOutput(state, &chunk_size)) != nullptr && chunk_size > 0) {
      out.append(reinterpret_cast<const char*>(chunk), chunk_size);
      chunk_size = 0;
    }
  }
  // Needing more input (a truncated stream), a decoder error, or bytes left over after the end all
  // count as corrupt.
  bool done = rc == BROTLI_DECODER_RESULT_SUCCESS && avail_in == 0;
  BrotliDecoderDestroyInstance(state);
  if (!done) return error("corrupt embedded file " + std::string(file.key));
  return out;
}

}  // namespace orvel
