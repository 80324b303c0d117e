// The one place that turns a REST request into SQL. Identifiers come only from the catalog and are
// quoted; every value travels as a bound parameter. Anything the parser does not know is refused
// with a PostgREST-style error before a statement is built.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "pg.hpp"

namespace tambry::cloud {

// An error answered to the client as {code, message, details, hint}.
struct ApiError : std::runtime_error {
  int status;
  std::string code;
  std::string details;
  std::string hint;
  ApiError(int status_, std::string code_, const std::string& message, std::string details_ = "",
           std::string hint_ = "")
      : std::runtime_error(message),
        status(status_),
        code(std::move(code_)),
        details(std::move(details_)),
        hint(std::move(hint_)) {}
  std::string body() const;
};

struct Column {
  std::string name;
  std::string type;     // format_type(): usable in a cast
  std::string typname;  // pg_type.typname, as realtime reports columns
};

struct Table {
  std::string schema;
  std::string name;
  std::vector<Column> columns;
  std::vector<std::string> primary_key;
  const Column* column(std::string_view name) const;
};

struct Function {
  std::string name;
  std::vector<Column> args;  // input arguments in order (name, type)
  int required = 0;          // how many leading arguments have no default
  bool returns_set = false;
  bool returns_void = false;
};

class Catalog {
 public:
  // Tables, views and functions of `schema`, read from the system catalogs.
  static Catalog load(pg::Connection& c, const std::string& schema);
  const Table* table(std::string_view name) const;
  const std::vector<Function>* functions(std::string_view name) const;
  std::map<std::string, Table, std::less<>> tables;
  std::map<std::string, std::vector<Function>, std::less<>> funcs;
};

std::string quote_ident(std::string_view name);
std::string quote_qualified(const Table& t);

enum class Op { eq, neq, lt, lte, gt, gte, like, ilike, in, is };

struct Filter {
  std::string column;
  Op op = Op::eq;
  bool negate = false;
  std::vector<std::string> values;  // one value, several for `in`; for `is`: null|true|false|unknown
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

// Parsers for the query-string dialect; they throw ApiError(400, "PGRST100").
Filter parse_filter(std::string_view column, std::string_view text);
std::vector<std::string> parse_in_list(std::string_view text);
std::vector<SelectItem> parse_select(std::string_view text);
std::vector<Order> parse_order(std::string_view text);
std::vector<std::string> parse_columns(std::string_view text);
long parse_count(std::string_view text, const char* what);

struct ReadPlan {
  std::vector<SelectItem> select;  // empty: *
  std::vector<Filter> filters;
  std::vector<Order> order;
  std::optional<long> limit;
  std::optional<long> offset;
};

// Query-string parameters that are not filters.
bool is_reserved_param(std::string_view name);

// Statements. Read and write statements answer one row: (JSON array text, row count).
pg::Query build_select(const Table& t, const ReadPlan& plan);
pg::Query build_count(const Table& t, const std::vector<Filter>& filters);

enum class Returning { representation, minimal };

struct WritePlan {
  std::vector<SelectItem> select;  // what the representation returns
  std::vector<Filter> filters;     // update and delete
  Returning returning = Returning::minimal;
};

// `rows` is a JSON array of objects; `columns` (from &columns= or the union of the keys) names the
// columns written. With `on_conflict` set the insert becomes an upsert (merge, or ignore).
pg::Query build_insert(const Table& t, const nlohmann::json& rows, const std::vector<std::string>& columns,
                       const std::optional<std::vector<std::string>>& on_conflict, bool ignore_duplicates,
                       const WritePlan& plan);
pg::Query build_update(const Table& t, const nlohmann::json& values, const WritePlan& plan);
pg::Query build_delete(const Table& t, const WritePlan& plan);
// Picks the overload whose argument names match `args`; the statement answers one row: the JSON
// result (NULL for void functions).
pg::Query build_rpc(const Catalog& catalog, std::string_view name, const nlohmann::json& args,
                    const Function** chosen = nullptr);

// JSON text for an answer; bytes that are not UTF-8 (from a decoded URL, say) become U+FFFD
// instead of failing the answer.
std::string dump_text(const nlohmann::json& j);

// A PostgreSQL array literal for `= any($n)`: every element double-quoted, " and \ escaped.
std::string array_literal(const std::vector<std::string>& values);

// The text a JSON value binds as: strings bare, null as NULL, anything else as JSON.
pg::Value bind_json(const nlohmann::json& v);

// Matches a realtime filter ("col=op.value") against a row, as text.
struct RowFilter {
  std::string column;
  Op op;
  std::vector<std::string> values;
};
RowFilter parse_row_filter(const Table& t, std::string_view text);
bool row_matches(const RowFilter& f, const nlohmann::json& row);

}  // namespace tambry::cloud
