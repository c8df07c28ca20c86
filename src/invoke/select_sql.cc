#include "invoke/select_sql.h"

#include <charconv>
#include <cmath>

#include "base/sql_text.h"
#include "base/utf8_text.h"

namespace orvel {
namespace {

// Only A to Z are folded to lower case; any byte above 127 must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Inside the outer quotes, every quote must be followed by another. For example, 'it''s' passes,
// 'it's' fails at the quote before s, and '' passes as the empty text.
bool is_text_literal(std::string_view v) {
  if (v.size() < 2 || v.front() != '\'' || v.back() != '\'') return false;
  std::string_view inner = v.substr(1, v.size() - 2);
  for (std::size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] != '\'') continue;
    if (i + 1 >= inner.size() || inner[i + 1] != '\'') return false;
    ++i;
  }
  return true;
}

// The number form, and whether its value stays finite as a double. from_chars reports both
// overflow and underflow as out of range; only overflow, a value of large magnitude, is refused.
bool is_number_literal(std::string_view v) {
  std::size_t i = 0;
  // Only a minus sign is allowed, and there must be digits before any point, so ".5", "+1" and
  // "1." are all refused.
  if (i < v.size() && v[i] == '-') ++i;
  std::size_t int_start = i;
  while (i < v.size() && is_digit(v[i])) ++i;
  std::string_view int_digits = v.substr(int_start, i - int_start);
  if (int_digits.empty()) return false;
  std::string_view frac_digits;
  if (i < v.size() && v[i] == '.') {
    std::size_t f = ++i;
    while (i < v.size() && is_digit(v[i])) ++i;
    frac_digits = v.substr(f, i - f);
    if (frac_digits.empty()) return false;
  }
  long long exponent = 0;
  if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    std::size_t e = i;
    while (i < v.size() && is_digit(v[i])) {
      // Exponent digits stop counting once the exponent passes 100000, so a long digit run can't
      // overflow; that much is already enough to tell overflow from underflow below.
      if (exponent < 100000) exponent = exponent * 10 + (v[i] - '0');
      ++i;
    }
    if (i == e) return false;
    if (negative) exponent = -exponent;
  }
  if (i != v.size()) return false;

  double d = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
  // "1e400" is out of range. Its leading digit gives a magnitude of 1 - 0 - 1 + 400 = 400, which
  // is not below 0, so it is refused. In "0.0001e-400", the first non-zero fraction digit is at k
  // = 3, so the magnitude is -3 - 1 - 400 = -404, an underflow that is accepted.
  if (ec == std::errc() && end == v.data() + v.size()) return std::isfinite(d);
  if (ec != std::errc::result_out_of_range) return false;
  // The decimal exponent of the leading non-zero digit tells overflow from underflow.
  long long magnitude;
  std::size_t lead = int_digits.find_first_not_of('0');
  if (lead != std::string_view::npos) {
    magnitude = static_cast<long long>(int_digits.size() - lead) - 1 + exponent;
  } else {
    std::size_t k = frac_digits.find_first_not_of('0');
    if (k == std::string_view::npos) return true;  // zero
    magnitude = -static_cast<long long>(k) - 1 + exponent;
  }
  return magnitude < 0;
}

bool is_listed(const std::vector<std::string>& names, const std::string& name) {
  for (const auto& n : names) {
    if (n == name) return true;
  }
  return false;
}

// A name or value as it appears in a refusal, quoted so that spaces and empty texts show.
std::string shown(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// A row whose name is missing or not text fails the whole call. A type that is not text leaves
// c.type empty, and a missing pk column reads as 0.
Result<std::vector<TableColumn>> sheet_table_info(sqlite3* db, const std::string& table) {
  auto stmt = prepare_single(db, "PRAGMA table_info(" + quote_ident(table) + ");");
  if (!stmt) return std::move(stmt).take_error();
  sqlite3_stmt* s = stmt->get();
  int name_at = result_column_index(s, "name");
  int type_at = result_column_index(s, "type");
  int pk_at = result_column_index(s, "pk");
  std::vector<TableColumn> out;
  for (;;) {
    auto rc = step(db, s);
    if (!rc) return std::move(rc).take_error();
    if (rc.value() == SQLITE_DONE) break;
    if (name_at < 0 || sqlite3_column_type(s, name_at) != SQLITE_TEXT)
      return invalid_column_type(s, name_at < 0 ? 0 : name_at);
    TableColumn c;
    c.name.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, name_at)),
                  static_cast<std::size_t>(sqlite3_column_bytes(s, name_at)));
    if (type_at >= 0 && sqlite3_column_type(s, type_at) == SQLITE_TEXT)
      c.type = reinterpret_cast<const char*>(sqlite3_column_text(s, type_at));
    c.pk = pk_at >= 0 ? sqlite3_column_int64(s, pk_at) : 0;
    out.push_back(std::move(c));
  }
  return out;
}

Result<std::vector<std::string>> sheet_column_names(sqlite3* db, const std::string& table) {
  auto info = sheet_table_info(db, table);
  if (!info) return std::move(info).take_error();
  std::vector<std::string> names;
  names.reserve(info->size());
  for (auto& c : info.value()) names.push_back(std::move(c.name));
  return names;
}

// Only "NULL" in capitals counts; "null" is refused.
bool is_sql_literal(std::string_view value) {
  return value == "NULL" || is_text_literal(value) || is_number_literal(value);
}

// The columns are checked first, then the filters, then the sort keys, and the first problem found
// is returned. Operators and directions are compared case-sensitively, so "like" and "ASC" are
// refused.
Status check_select_items(const std::vector<std::string>& names,
                          const std::vector<std::string>& columns, const OrderEntries& order,
                          const std::vector<Filter>& filters) {
  for (const auto& c : columns) {
    if (!is_listed(names, c)) return error("unknown column " + shown(c) + " in columns");
  }
  for (const auto& f : filters) {
    if (!is_listed(names, f.column)) return error("unknown filter column " + shown(f.column));
    if (f.op != "=" && f.op != "<>" && f.op != "LIKE" && f.op != "<" && f.op != ">") {
      return error("unsupported filter operator " + shown(f.op) + " for column " + shown(f.column) +
                   ": expected =, <>, LIKE, < or >");
    }
    if (!is_sql_literal(f.value)) {
      return error("invalid filter value " + shown(f.value) + " for column " + shown(f.column) +
                   ": expected one SQL literal");
    }
  }
  for (const auto& [key, direction] : order) {
    if (!is_listed(names, key)) return error("unknown sort key " + shown(key));
    if (direction != "asc" && direction != "desc") {
      return error("invalid sort direction " + shown(direction) + " for key " + shown(key) +
                   ": expected \"asc\" or \"desc\"");
    }
  }
  return ok_status();
}

// The terms are joined only with AND, which lets page_statement_body add one more AND term without
// parentheses.
std::string filter_condition(const std::vector<Filter>& filters) {
  std::string sql;
  for (std::size_t i = 0; i < filters.size(); ++i) {
    if (i > 0) sql += " AND ";
    sql += quote_ident(filters[i].column) + " " + filters[i].op + " " + filters[i].value;
  }
  return sql;
}

// For a single filter age > 3 and no order, the body is FROM "t" WHERE "age" > 3 AND deleted_at IS
// NULL ORDER BY ordinal. Each direction is inserted as it stands, so the order entries must
// already have passed check_select_items.
std::string page_statement_body(const std::string& table, const OrderEntries& order,
                                const std::vector<Filter>& filters) {
  std::string sql = " FROM " + quote_ident(table);
  if (filters.empty()) {
    sql += " WHERE deleted_at IS NULL";
  } else {
    sql += " WHERE " + filter_condition(filters) + " AND deleted_at IS NULL";
  }
  if (order.empty()) {
    sql += " ORDER BY ordinal";
  } else {
    sql += " ORDER BY ";
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (i > 0) sql += ", ";
      sql += quote_ident(order[i].first) + " " + order[i].second;
    }
  }
  return sql;
}

std::string page_statement(const std::string& table, const std::vector<std::string>& columns,
                           const OrderEntries& order, const std::vector<Filter>& filters,
                           std::uint64_t limit, std::uint64_t offset) {
  std::string sql = "SELECT id, ordinal, ";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += quote_ident(columns[i]);
  }
  sql += page_statement_body(table, order, filters);
  // A limit of 0 adds no LIMIT clause, and the offset is then dropped too.
  if (limit != 0) sql += " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset);
  return sql;
}

// Names are compared ignoring ASCII case, and the first matching column wins; -1 when none
// matches.
int result_column_index(sqlite3_stmt* stmt, std::string_view name) {
  int n = sqlite3_column_count(stmt);
  for (int i = 0; i < n; ++i) {
    const char* c = sqlite3_column_name(stmt, i);
    if (c != nullptr && ascii_iequal(c, name)) return i;
  }
  return -1;
}

Result<std::string> cell_text(sqlite3_stmt* stmt, int index) {
  switch (sqlite3_column_type(stmt, index)) {
    // NULL and the empty text come back alike as an empty string.
    case SQLITE_NULL:
      return std::string();
    case SQLITE_TEXT: {
      const char* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
      if (p == nullptr) return std::string();
      std::string_view text(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index)));
      // The error names the cell's index and its column name, or an empty name when SQLite gives
      // none.
      if (!is_valid_utf8(text)) {
        const char* name = sqlite3_column_name(stmt, index);
        return error("Invalid UTF-8 text at index: " + std::to_string(index) +
                     ", name: " + (name ? name : ""));
      }
      return std::string(text);
    }
    // Integer, real and blob cells are refused rather than converted to text.
    default:
      return invalid_column_type(stmt, index);
  }
}

}  // namespace orvel
