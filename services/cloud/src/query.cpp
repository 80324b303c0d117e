/*
 * Parses the text of query parameters into filters, select items, sort terms, column lists and
 * counts, and throws a 400 `ApiError` for whatever it cannot read. The parsers keep no state and
 * do not depend on call order; they share one constant operator table, searched by name while
 * parsing and by enum value through `operator_of`. Column names must pass `is_plain_name`, whereas
 * filter values are kept apart from the operators' SQL, which has a `?` in their place.
 */
#include "query.hpp"

#include <algorithm>
#include <charconv>

namespace tambry::cloud {
namespace {

// Tested after each append, so the 1000th item passes and the 1001st throws. Sort terms have a
// lower limit of their own.
constexpr std::size_t kMaxListItems = 1000;

// Never returns, so the code after a failed check can rely on the condition it tested.
[[noreturn]] void bad(const std::string& message, const std::string& details = "") {
  throw ApiError(400, "PGRST100", message, details);
}

// 63 bytes is PostgreSQL's usual limit for an identifier. Upper case and a leading digit pass as
// well, so a plain name is not necessarily valid SQL without quotes.
bool is_plain_name(std::string_view s) {
  if (s.empty() || s.size() > 63) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The function in each row judges a three-way comparison: comparing 3 with 5 gives a negative
// number, which satisfies `lt`, `lte` and `neq`. It is null where such a result cannot decide the
// operator, as with patterns and `is`.
const Operator kOperators[] = {
    {Op::eq, "eq", Operand::value, " = ?", [](int c) { return c == 0; }},
    {Op::neq, "neq", Operand::value, " <> ?", [](int c) { return c != 0; }},
    {Op::lt, "lt", Operand::value, " < ?", [](int c) { return c < 0; }},
    {Op::lte, "lte", Operand::value, " <= ?", [](int c) { return c <= 0; }},
    {Op::gt, "gt", Operand::value, " > ?", [](int c) { return c > 0; }},
    {Op::gte, "gte", Operand::value, " >= ?", [](int c) { return c >= 0; }},
    {Op::like, "like", Operand::pattern, "::text like ?", nullptr},
    {Op::ilike, "ilike", Operand::pattern, "::text ilike ?", nullptr},
    {Op::in, "in", Operand::list, " = any(?)", [](int c) { return c == 0; }},  // holds for any listed value
    {Op::is, "is", Operand::keyword, " is ?", nullptr},
};

const Operator* find_operator(std::string_view name) {
  for (const auto& o : kOperators)
    if (o.name == name) return &o;
  return nullptr;
}

}  // namespace

const Operator& operator_of(Op op) {
  for (const auto& o : kOperators)
    if (o.op == op) return o;
  // A gap in the table is a programming error, hence not the 400 that bad input gets.
  throw std::logic_error("an operator is missing from the table");
}

bool is_reserved_param(std::string_view name) {
  return name == "select" || name == "order" || name == "limit" || name == "offset" ||
         name == "on_conflict" || name == "columns" || name == "or" || name == "and" || name == "not.or" ||
         name == "not.and";
}

// Splits on commas outside quotes, so `(1,"a,b",)` gives `1`, `a,b` and an empty string. Spaces
// are kept as part of an item.
std::vector<std::string> parse_in_list(std::string_view text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')')
    bad("\"failed to parse filter (in." + std::string(text) + ")\"", "in. needs a parenthesised list");
  std::string_view body = text.substr(1, text.size() - 2);
  std::vector<std::string> out;
  // `()` is a list with no values, while `("")` holds one empty string.
  if (body.empty()) return out;
  std::size_t i = 0;
  while (true) {
    std::string item;
    if (i < body.size() && body[i] == '"') {
      ++i;
      bool closed = false;
      while (i < body.size()) {
        char c = body[i++];
        // A backslash takes the next character literally, so `"a\"b"` yields `a"b` and the inner
        // quote does not end the item.
        if (c == '\\' && i < body.size()) {
          item += body[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          item += c;
        }
      }
      if (!closed) bad("failed to parse filter (in." + std::string(text) + ")", "unterminated quoted value");
      if (i < body.size() && body[i] != ',') bad("failed to parse filter (in." + std::string(text) + ")");
    } else {
      auto comma = body.find(',', i);
      item =
          std::string(body.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i));
      if (item.find_first_of("\"()") != std::string::npos)
        bad("failed to parse filter (in." + std::string(text) + ")", "reserved characters must be quoted");
      i = comma == std::string_view::npos ? body.size() : comma;
    }
    out.push_back(std::move(item));
    if (out.size() > kMaxListItems) bad("too many values in an in. filter");
    if (i >= body.size()) break;
    ++i;  // the comma
    // A comma at the very end announces one more, empty item: `(a,)` has two.
    if (i >= body.size()) {
      out.emplace_back();
      break;
    }
  }
  return out;
}

// `not.in.(1,2)` becomes a negated `in` with the values 1 and 2. Only one `not.` is removed; a
// second would be looked up as an operator and refused.
Filter parse_filter(std::string_view column, std::string_view text) {
  Filter f;
  if (!is_plain_name(column))
    bad("\"failed to parse filter (" + std::string(column) + ")\"", "unsupported column expression");
  f.column = std::string(column);
  std::string_view rest = text;
  if (rest.substr(0, 4) == "not.") {
    f.negate = true;
    rest.remove_prefix(4);
  }
  // Only the first dot separates, so the value in `eq.1.5` is `1.5`.
  auto dot = rest.find('.');
  if (dot == std::string_view::npos)
    bad("\"failed to parse filter (" + std::string(text) + ")\"", "expected operator.value");
  std::string_view name = rest.substr(0, dot);
  std::string_view value = rest.substr(dot + 1);
  const Operator* op = find_operator(name);
  if (!op)
    bad("\"failed to parse filter (" + std::string(text) + ")\"", "unknown operator " + std::string(name));
  f.op = op->op;
  switch (op->operand) {
    case Operand::list:
      f.values = parse_in_list(value);
      break;
    case Operand::keyword:
      // SQL's IS takes a keyword and not a bound parameter, so only the exact words listed are let
      // through.
      if (std::find(std::begin(kIsKeywords), std::end(kIsKeywords), value) == std::end(kIsKeywords))
        bad("\"failed to parse filter (" + std::string(text) + ")\"",
            std::string(op->name) + ". takes null, true, false or unknown");
      f.values = {std::string(value)};
      break;
    case Operand::pattern: {
      std::string v(value);
      // `*` stands in for `%`, which would need escaping in a URL: `jo*` matches as `jo%`. A `%`
      // or `_` sent by the client still acts as a wildcard.
      std::replace(v.begin(), v.end(), '*', '%');
      f.values = {std::move(v)};
      break;
    }
    case Operand::value:
      f.values = {std::string(value)};
      break;
  }
  return f;
}

std::vector<SelectItem> parse_select(std::string_view text) {
  std::vector<SelectItem> out;
  if (text.empty()) return out;
  // A column named again would be sent again in every row: 500 copies of one column turned a
  // 2.5 KB request into a 100 MB answer. Each column, and *, may be selected once.
  std::vector<std::string> seen;
  std::size_t start = 0;
  // `<=` gives a trailing comma one more round with an empty item, which is then refused as a name
  // instead of being ignored.
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    std::string_view item =
        trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    SelectItem s;
    // `n:name` selects `name` under the alias `n`. A cast like `id::text` leaves `:text` after the
    // first colon and is refused, as is an alias on `*`.
    auto colon = item.find(':');
    if (colon != std::string_view::npos) {
      s.alias = std::string(item.substr(0, colon));
      item = item.substr(colon + 1);
      if (!is_plain_name(s.alias)) bad("\"failed to parse select parameter (" + std::string(text) + ")\"");
    }
    if (item == "*" && s.alias.empty()) {
      s.column = "*";
    } else if (is_plain_name(item)) {
      s.column = std::string(item);
    } else {
      bad("\"failed to parse select parameter (" + std::string(text) + ")\"",
          "only column names, aliases and * are supported");
    }
    // Compares columns and not aliases, so `a:id,b:id` is refused, while `*,id` passes.
    if (std::find(seen.begin(), seen.end(), s.column) != seen.end())
      bad("\"failed to parse select parameter (" + std::string(text) + ")\"",
          "column " + s.column + " is selected more than once");
    seen.push_back(s.column);
    out.push_back(std::move(s));
    if (out.size() > kMaxListItems) bad("too many columns in select");
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// Unlike `parse_select`, this refuses empty text, because its single empty term is no column name.
// Spaces are not trimmed either.
std::vector<Order> parse_order(std::string_view text) {
  std::vector<Order> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    std::string_view item =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    Order o;
    std::vector<std::string_view> parts;
    std::size_t p = 0;
    while (true) {
      auto dot = item.find('.', p);
      parts.push_back(item.substr(p, dot == std::string_view::npos ? std::string_view::npos : dot - p));
      if (dot == std::string_view::npos) break;
      p = dot + 1;
    }
    if (parts.size() > 3 || !is_plain_name(parts[0]))
      bad("\"failed to parse order (" + std::string(text) + ")\"");
    o.column = std::string(parts[0]);
    // Direction is accepted only right after the column, the null placement there or behind it. So
    // `age.desc.nullslast` and `age.nullsfirst` work, but `age.nullsfirst.desc` does not.
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (parts[i] == "asc" && i == 1)
        o.desc = false;
      else if (parts[i] == "desc" && i == 1)
        o.desc = true;
      else if (parts[i] == "nullsfirst" && !o.nulls_first)
        o.nulls_first = true;
      else if (parts[i] == "nullslast" && !o.nulls_first)
        o.nulls_first = false;
      else
        bad("\"failed to parse order (" + std::string(text) + ")\"");
    }
    out.push_back(std::move(o));
    if (out.size() > 64) bad("too many order terms");
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

std::vector<std::string> parse_columns(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    std::string_view item =
        trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    // One pair of quotes is removed, but what is inside must still be a plain name, so quoting
    // allows no further characters.
    if (item.size() >= 2 && item.front() == '"' && item.back() == '"') item = item.substr(1, item.size() - 2);
    if (!is_plain_name(item)) bad("\"failed to parse columns parameter (" + std::string(text) + ")\"");
    out.emplace_back(item);
    if (out.size() > kMaxListItems) bad("too many columns");
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// The whole text must be one number: `10abc`, an empty string, a leading `+` or space, and a value
// too large for `long` all fail. `-1` parses but is refused by the sign test.
long parse_count(std::string_view text, const char* what) {
  long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < 0)
    bad(std::string("\"failed to parse ") + what + " parameter (" + std::string(text) + ")\"");
  return v;
}

}  // namespace tambry::cloud
