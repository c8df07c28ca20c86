/*
 * Writes the reading commands' answers as JSON text by appending straight to one output string.
 * `append_list` does the brackets and commas, and small per-element writers fill it in. The three
 * `answer_json` overloads build the sheet-info object, the page-select object and the console's
 * bare array of rows.
 */
#include "invoke/answer_json.h"

#include <cmath>
#include <optional>

#include "base/json.h"

namespace orvel {
namespace {

// NaN and infinities have no JSON form, so they become null, just as an absent optional does.
void append_number(double d, std::string& out) {
  out += std::isfinite(d) ? format_double(d) : "null";
}

// An empty vector gives "[]"; `append` writes one element and must not add separators itself.
template <typename T, typename Append>
void append_list(const std::vector<T>& values, Append append, std::string& out) {
  out.push_back('[');
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out.push_back(',');
    append(values[i], out);
  }
  out.push_back(']');
}

void append_texts(const std::vector<std::string>& texts, std::string& out) {
  append_list(
      texts, [](const std::string& s, std::string& o) { append_json_string(s, o); }, out);
}

// A missing value and a non-finite one both come out as null, so the page cannot tell them apart.
void append_optional_numbers(const std::vector<std::optional<double>>& values, std::string& out) {
  append_list(
      values,
      [](const std::optional<double>& v, std::string& o) {
        if (v) {
          append_number(*v, o);
        } else {
          o += "null";
        }
      },
      out);
}

}  // namespace

std::string answer_json(const SheetInfoResult& r) {
  std::string out = "{\"total\":" + std::to_string(r.total) + ",\"columns\":";
  append_texts(r.columns, out);
  out.push_back('}');
  return out;
}

std::string answer_json(const SheetSelectResult& r) {
  std::string out = "{\"total\":" + std::to_string(r.total) + ",\"data\":";
  // `append_texts` is a plain function, so it can be passed directly as the writer for each inner
  // row, giving an array of arrays.
  append_list(r.data, append_texts, out);
  out += ",\"ids\":";
  append_list(
      r.ids, [](std::int64_t id, std::string& o) { o += std::to_string(id); }, out);
  out += ",\"ordinals\":";
  append_list(r.ordinals, append_number, out);
  out += ",\"stored\":";
  append_optional_numbers(r.stored, out);
  out += ",\"before\":";
  append_optional_numbers(r.before, out);
  out += ",\"after\":";
  append_optional_numbers(r.after, out);
  out.push_back('}');
  return out;
}

// Only the array is written, with no enclosing object and no total.
std::string answer_json(const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  append_list(rows, append_texts, out);
  return out;
}

}  // namespace orvel
