// Cutting a decoded CSV line into its fields.
//
// The scan works on UTF-8 text byte by byte; quote (U+0022) and comma (U+002C) are single bytes
// there, so no multi-byte character is ever cut. Pure functions; thread-safe.
#ifndef ORVEL_INVOKE_IMPORT_SPLIT_H_
#define ORVEL_INVOKE_IMPORT_SPLIT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// Where the scan of a record stands. A record whose text ends inside quotes is carried on with
// the next line's text appended; the scan resumes at `scanned` instead of starting over, so a
// stray quote early in a large file costs one pass, not one pass per following line.
struct SplitState {
  bool in_quotes = false;
  std::size_t scanned = 0;      // bytes of the text already scanned
  std::size_t field_start = 0;  // start of the field being scanned
  // [begin, end) of every field closed by a comma so far.
  std::vector<std::pair<std::size_t, std::size_t>> fields;

  void reset() {
    in_quotes = false;
    scanned = 0;
    field_start = 0;
    fields.clear();
  }
};

// Scans `text` from `state.scanned` to its end. Returns true when the text ends outside quotes,
// that is, when the record is complete; false when a line end inside quotes left it open.
bool scan_record(std::string_view text, SplitState& state);

// The text of one field from its raw stretch: a stretch of at least 2 bytes that begins and ends
// with a quote loses those two quotes, and a doubled quote inside it reads as one. Any other
// stretch is taken as it stands, quotes included. Appends to `out`.
void append_field_text(std::string_view stretch, std::string& out);

// Splits a whole record at once: every field's text, in order. A text that ends inside quotes
// ends its last field there. For tests and callers that need no resumption.
std::vector<std::string> split_record(std::string_view text);

}  // namespace orvel

#endif  // ORVEL_INVOKE_IMPORT_SPLIT_H_
