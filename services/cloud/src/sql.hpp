// The one place that turns a REST request into SQL, from the plans query.hpp parses. Identifiers
// come only from the catalog and are quoted; every value travels as a bound parameter, and the
// only other words are the operator table's and this file's own. Unknown names are refused
// (42703) before a statement is built.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "api_error.hpp"
#include "pg.hpp"
#include "query.hpp"

namespace tambry::cloud {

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

// The table's column of that name; ApiError 42703 when there is none.
const Column& known_column(const Table& t, std::string_view name);

std::string quote_ident(std::string_view name);
std::string quote_qualified(const Table& t);

// Statements. Read and write statements answer one row: (JSON array text, row count, its size in
// bytes); the text is NULL when it is larger than the plan's max_answer_bytes.
pg::Query build_select(const Table& t, const ReadPlan& plan);
pg::Query build_count(const Table& t, const std::vector<Filter>& filters);

enum class Returning { representation, minimal };

struct WritePlan {
  std::vector<SelectItem> select;  // what the representation returns
  std::vector<Filter> filters;     // update and delete
  Returning returning = Returning::minimal;
  std::size_t max_answer_bytes = kMaxAnswerBytes;
};

// `rows` is a JSON array of objects; `columns` (from &columns= or the union of the keys) names the
// columns written. With `on_conflict` set the insert becomes an upsert (merge, or ignore).
pg::Query build_insert(const Table& t, const nlohmann::json& rows, const std::vector<std::string>& columns,
                       const std::optional<std::vector<std::string>>& on_conflict, bool ignore_duplicates,
                       const WritePlan& plan);
pg::Query build_update(const Table& t, const nlohmann::json& values, const WritePlan& plan);
pg::Query build_delete(const Table& t, const WritePlan& plan);
// Picks the overload whose argument names match `args`; the statement answers one row like a read:
// (JSON result, 1, its size), the result NULL for void functions, for a NULL result, or when it is
// larger than `max_answer_bytes` (then with a size).
pg::Query build_rpc(const Catalog& catalog, std::string_view name, const nlohmann::json& args,
                    const Function** chosen = nullptr, std::size_t max_answer_bytes = kMaxAnswerBytes);

// A PostgreSQL array literal for `= any($n)`: every element double-quoted, " and \ escaped.
std::string array_literal(const std::vector<std::string>& values);

// The text a JSON value binds as: strings bare, null as NULL, anything else as JSON.
pg::Value bind_json(const nlohmann::json& v);

}  // namespace tambry::cloud
