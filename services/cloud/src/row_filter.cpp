/*
 * Parses a realtime filter into column, operator and values, and later tests changed rows against
 * it. The parser lets through only operators whose table entry has a holds function; row_matches
 * reduces the row's value and the filter's value to -1, 0 or 1 and lets holds judge that sign.
 */
#include "row_filter.hpp"

#include <algorithm>
#include <charconv>

namespace tambry::cloud {

using nlohmann::json;

RowFilter parse_row_filter(const Table& t, std::string_view text) {
  auto eq = text.find('=');
  if (eq == std::string_view::npos)
    throw ApiError(400, "PGRST100", "invalid filter \"" + std::string(text) + "\"");
  Filter f = parse_filter(text.substr(0, eq), text.substr(eq + 1));
  if (f.negate || !operator_of(f.op).holds)
    throw ApiError(400, "PGRST100", "unsupported realtime filter \"" + std::string(text) + "\"");
  // Called only for its throw on an unknown column.
  known_column(t, f.column);
  return {f.column, f.op, f.values};
}

bool row_matches(const RowFilter& f, const json& row) {
  const auto holds = operator_of(f.op).holds;
  if (!holds || !row.is_object() || !row.contains(f.column)) return false;
  const json& v = row[f.column];
  if (v.is_null()) return false;
  std::string text = v.is_string() ? v.get<std::string>() : v.dump();
  auto compare = [&](const std::string& other) -> int {
    if (v.is_number()) {
      double a = v.get<double>();
      double b = 0;
      auto [end, ec] = std::from_chars(other.data(), other.data() + other.size(), b);
      // The whole text must read as a number: 9 against "10" gives -1, while as text "9" sorts
      // after "10"; "10x" falls back to text.
      if (ec == std::errc() && end == other.data() + other.size()) return a < b ? -1 : a > b ? 1 : 0;
    }
    return text.compare(other) < 0 ? -1 : text.compare(other) > 0 ? 1 : 0;
  };
  // One value for most operators; for a list, any of its values.
  return std::any_of(f.values.begin(), f.values.end(),
                     [&](const std::string& value) { return holds(compare(value)); });
}

}  // namespace tambry::cloud
