// The query-string dialect of the REST API: filters, select lists, order, columns and counts,
// read into plain structures. Every filter operator is described once, in the operator table,
// which the parser, the statement builder and the realtime row matcher all read. The parsers
// refuse what they do not know with ApiError(400, "PGRST100").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api_error.hpp"

namespace tambry::cloud {

enum class Op { eq, neq, lt, lte, gt, gte, like, ilike, in, is };

// The shape of an operator's value in the query string.
enum class Operand {
  value,    // any text
  pattern,  // text in which the client writes the SQL wildcard % as *, so that it survives in a URL
  list,     // a parenthesised list: in.(a,"b,c")
  keyword,  // one of kIsKeywords
};

struct Operator {
  Op op;
  std::string_view name;  // as the query string writes it: eq, neq, ...
  Operand operand;
  std::string_view sql;  // what follows the quoted column, "?" standing for the value
  // For a realtime binding: whether a row holds, given the three-way comparison of the row's
  // value with the filter's value. nullptr: the operator is not offered there.
  bool (*holds)(int comparison);
};

inline constexpr std::string_view kIsKeywords[] = {"null", "true", "false", "unknown"};

const Operator& operator_of(Op op);

struct Filter {
  std::string column;
  Op op = Op::eq;
  bool negate = false;
  std::vector<std::string> values;  // one value, several for a list, a keyword for `is`
};

struct Order {
  std::string column;
  bool desc = false;
  std::optional<bool> nulls_first;
};

struct SelectItem {
  std::string column;  // "*" for every column
  std::string alias;   // empty: the column's own name
};

// Answers are built in the database and come back only when they fit this many bytes, so the
// service never holds more for one request.
inline constexpr std::size_t kMaxAnswerBytes = 32 * 1024 * 1024;

struct ReadPlan {
  std::vector<SelectItem> select;  // empty: *
  std::vector<Filter> filters;
  std::vector<Order> order;
  std::optional<long> limit;
  std::optional<long> offset;
  std::size_t max_answer_bytes = kMaxAnswerBytes;
};

Filter parse_filter(std::string_view column, std::string_view text);
std::vector<std::string> parse_in_list(std::string_view text);
std::vector<SelectItem> parse_select(std::string_view text);
std::vector<Order> parse_order(std::string_view text);
std::vector<std::string> parse_columns(std::string_view text);
long parse_count(std::string_view text, const char* what);

// Query-string parameters that are not filters.
bool is_reserved_param(std::string_view name);

}  // namespace tambry::cloud
