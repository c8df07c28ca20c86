/*
 * Cuts CSV record text into fields in two steps. scan_record walks the bytes, tracking quotes and
 * noting each comma-closed field's byte range in a SplitState that lasts between calls.
 * append_field_text then turns each raw range into field text. split_record runs both over one
 * whole record.
 */
#include "invoke/import_split.h"

namespace orvel {

bool scan_record(std::string_view text, SplitState& state) {
  const std::size_t n = text.size();
  std::size_t i = state.scanned;
  bool in_quotes = state.in_quotes;
  while (i < n) {
    const char c = text[i];
    if (!in_quotes) {
      if (c == ',') {
        state.fields.emplace_back(state.field_start, i);
        state.field_start = i + 1;
      } else if (c == '"') {
        in_quotes = true;
      }
      ++i;
    } else if (c == '"') {
      // A doubled quote inside quotes is stepped over as a pair, so it never closes the quotes; a
      // quote that is the last byte closes them for now.
      if (i + 1 < n && text[i + 1] == '"') {
        i += 2;
      } else {
        in_quotes = false;
        ++i;
      }
    } else {
      ++i;
    }
  }
  state.scanned = n;
  state.in_quotes = in_quotes;
  return !in_quotes;
}

void append_field_text(std::string_view stretch, std::string& out) {
  if (stretch.size() < 2 || stretch.front() != '"' || stretch.back() != '"') {
    out.append(stretch);
    return;
  }
  // Copied in runs up to each doubled quote, whose second quote is skipped.
  std::string_view inner = stretch.substr(1, stretch.size() - 2);
  out.reserve(out.size() + inner.size());
  for (std::size_t pos = inner.find("\"\""); pos != std::string_view::npos;
       pos = inner.find("\"\"")) {
    // For the inner text a""b, pos is 1: the run a" is appended, the second quote is skipped, and
    // b follows.
    out.append(inner.substr(0, pos + 1));
    inner.remove_prefix(pos + 2);
  }
  out.append(inner);
}

std::vector<std::string> split_record(std::string_view text) {
  SplitState state;
  scan_record(text, state);
  // The field after the last comma is closed by the text's end, so k commas give k + 1 fields, and
  // an empty text gives one empty field.
  state.fields.emplace_back(state.field_start, text.size());
  std::vector<std::string> out;
  out.reserve(state.fields.size());
  for (auto [begin, end] : state.fields) {
    out.emplace_back();
    append_field_text(text.substr(begin, end - begin), out.back());
  }
  return out;
}

}  // namespace orvel
