/*
 * Builds parameterised PostgreSQL statements from parsed plans, and loads the catalog that says
 * which tables, columns and functions those plans may name. Each builder gathers text and values
 * in an Sql, whose bind hands out the next $n, so text and parameter list must grow together.
 * Reads, writes with a representation and non-void calls wrap their result in a CTE named _a and
 * end with capped_answer, which binds the size limit last. Column names pass through known_column,
 * which throws before a query is returned.
 */
#include "sql.hpp"

#include <algorithm>
#include <set>

namespace tambry::cloud {

using nlohmann::json;

namespace {

// Builds one statement, numbering its parameters.
struct Sql {
  std::string text;
  std::vector<pg::Value> params;
  // Appends the value and returns its placeholder, counted from 1: the third call gives $3. The
  // number depends on what params already holds, so a fragment built in another Sql must take over
  // these params first.
  std::string bind(pg::Value v) {
    params.push_back(std::move(v));
    return "$" + std::to_string(params.size());
  }
  Sql& operator<<(std::string_view s) {
    text += s;
    return *this;
  }
  // Moves text and params out, so the builder is spent after this call.
  pg::Query done() { return {std::move(text), std::move(params)}; }
};

}  // namespace

// Quoting each element keeps commas, braces and the word NULL as plain text. The values a and b"c
// give {"a","b\"c"}; an empty list gives {}.
std::string array_literal(const std::vector<std::string>& values) {
  std::string out = "{";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ',';
    out += '"';
    for (char c : values[i]) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

namespace {

// The SQL an `is` filter compares with: this file's copy of the keyword, never the request's.
std::string_view is_keyword(const std::string& value) {
  for (auto keyword : kIsKeywords)
    if (keyword == value) return keyword;
  throw ApiError(400, "PGRST100", "is. takes null, true, false or unknown");
}

// Appends the filters joined with and, or nothing for an empty list, so a caller that needs a
// condition must check that itself. The qualifier goes before each column, such as _t. where a
// second relation has the same column names.
void where(Sql& sql, const Table& t, const std::vector<Filter>& filters, std::string_view qualifier) {
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const Filter& f = filters[i];
    const Operator& op = operator_of(f.op);
    std::string value;
    switch (op.operand) {
      case Operand::list:
        value = sql.bind(array_literal(f.values));
        break;
      case Operand::keyword:
        // PostgreSQL takes no parameter after is, so the keyword goes into the text itself.
        value = is_keyword(f.values.at(0));
        break;
      case Operand::value:
      case Operand::pattern:
        value = sql.bind(f.values.at(0));
        break;
    }
    // The operator's text must hold a ?, the place of the operand: without one, slot + 1 would
    // wrap to 0 and the text would appear twice.
    const std::size_t slot = op.sql.find('?');
    sql << (i ? " and " : " where ") << (f.negate ? "not (" : "") << qualifier
        << quote_ident(known_column(t, f.column).name) << op.sql.substr(0, slot) << value
        << op.sql.substr(slot + 1) << (f.negate ? ")" : "");
  }
}

std::string select_list(const Table& t, const std::vector<SelectItem>& items, std::string_view qualifier) {
  if (items.empty()) return std::string(qualifier) + "*";
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    if (item.column == "*") {
      out += std::string(qualifier) + "*";
      continue;
    }
    out += std::string(qualifier) + quote_ident(known_column(t, item.column).name);
    // The alias comes from the plan and need not exist in the table, so quoting is all that keeps
    // it a single identifier.
    if (!item.alias.empty()) out += " as " + quote_ident(item.alias);
  }
  return out;
}

void order_limit(Sql& sql, const Table& t, const ReadPlan& plan) {
  for (std::size_t i = 0; i < plan.order.size(); ++i) {
    const Order& o = plan.order[i];
    sql << (i ? ", " : " order by ") << quote_ident(known_column(t, o.column).name)
        << (o.desc ? " desc" : " asc");
    // Unset leaves PostgreSQL's default: nulls last for asc, first for desc.
    if (o.nulls_first) sql << (*o.nulls_first ? " nulls first" : " nulls last");
  }
  if (plan.limit) sql << " limit " << sql.bind(std::to_string(*plan.limit)) << "::bigint";
  if (plan.offset) sql << " offset " << sql.bind(std::to_string(*plan.offset)) << "::bigint";
}

// The final select of a statement whose CTE _a holds (a: the answer text, n: its row count): the
// text only when it fits, so an oversized answer never leaves the database.
void capped_answer(Sql& sql, std::size_t max_answer_bytes) {
  // An oversized answer loses its text but keeps its size, which tells it from a NULL result,
  // where the size is NULL too.
  sql << " select case when octet_length(_a.a) <= " << sql.bind(std::to_string(max_answer_bytes))
      << "::bigint then _a.a end, _a.n, octet_length(_a.a) from _a";
}

// Wraps a data-changing statement so it answers (JSON array, count, size) of the selected columns.
void representation(Sql& sql, const Table& t, const WritePlan& plan, const std::string& statement) {
  if (plan.returning == Returning::minimal) {
    // No RETURNING: that would make the row also pass the table's select policy.
    sql << statement;
    return;
  }
  // The statement must name its target _t and have its parameters in sql already, since
  // capped_answer takes the next number: with $1 to $3 used, the limit becomes $4.
  sql << "with _w as (" << statement
      << " returning _t.*), _a as (select coalesce(json_agg(_r), '[]')::text as a, count(*) as n from "
         "(select "
      << select_list(t, plan.select, "") << " from _w) _r)";
  capped_answer(sql, plan.max_answer_bytes);
}

}  // namespace

const Column* Table::column(std::string_view name) const {
  for (const auto& c : columns)
    if (c.name == name) return &c;
  return nullptr;
}

// The reference points into t.columns, so it is valid only while the table lives unchanged.
const Column& known_column(const Table& t, std::string_view name) {
  const Column* c = t.column(name);
  if (!c) throw ApiError(400, "42703", "column " + t.name + "." + std::string(name) + " does not exist");
  return *c;
}

const Table* Catalog::table(std::string_view name) const {
  auto it = tables.find(name);
  return it == tables.end() ? nullptr : &it->second;
}

const std::vector<Function>* Catalog::functions(std::string_view name) const {
  auto it = funcs.find(name);
  return it == funcs.end() ? nullptr : &it->second;
}

Catalog Catalog::load(pg::Connection& c, const std::string& schema) {
  Catalog cat;
  auto cols = c.exec({R"(
    select cl.relname, a.attname, format_type(a.atttypid, a.atttypmod), t.typname
    from pg_class cl
    join pg_namespace n on n.oid = cl.relnamespace
    join pg_attribute a on a.attrelid = cl.oid and a.attnum > 0 and not a.attisdropped
    join pg_type t on t.oid = a.atttypid
    where n.nspname = $1 and cl.relkind in ('r', 'v', 'm', 'p', 'f')
    order by cl.relname, a.attnum)",
                      {schema}});
  for (int i = 0; i < cols.rows(); ++i) {
    // The first column of a table creates its entry and later rows find it again. The query's
    // order by attnum puts the columns in the table's own order.
    Table& t = cat.tables[cols.get(i, 0)];
    t.schema = schema;
    t.name = cols.get(i, 0);
    t.columns.push_back({cols.get(i, 1), cols.get(i, 2), cols.get(i, 3)});
  }
  auto keys = c.exec({R"(
    select cl.relname, a.attname
    from pg_index i
    join pg_class cl on cl.oid = i.indrelid
    join pg_namespace n on n.oid = cl.relnamespace
    join lateral unnest(i.indkey) with ordinality k(attnum, pos) on true
    join pg_attribute a on a.attrelid = cl.oid and a.attnum = k.attnum
    where n.nspname = $1 and i.indisprimary
    order by cl.relname, k.pos)",
                      {schema}});
  // k.pos keeps the order of the index: a key on (b, a) gives b, then a, whatever their order in
  // the table.
  for (int i = 0; i < keys.rows(); ++i) cat.tables[keys.get(i, 0)].primary_key.push_back(keys.get(i, 1));
  // prokind = 'f' leaves out procedures, aggregates and window functions. Defaults can only sit on
  // trailing arguments, so 3 arguments with 1 default give required = 2. proargnames counts from 1
  // and proargtypes from 0, hence the i - 1.
  auto fns = c.exec({R"(
    select p.proname, p.proretset, p.prorettype = 'void'::regtype, p.pronargs - p.pronargdefaults,
      coalesce((select json_agg(json_build_object('name', coalesce(p.proargnames[i], ''),
                                                  'type', format_type(p.proargtypes[i - 1], null)) order by i)
                from generate_series(1, p.pronargs) i), '[]')::text
    from pg_proc p join pg_namespace n on n.oid = p.pronamespace
    where n.nspname = $1 and p.prokind = 'f')",
                     {schema}});
  for (int i = 0; i < fns.rows(); ++i) {
    Function f;
    f.name = fns.get(i, 0);
    f.returns_set = fns.get(i, 1) == "t";
    f.returns_void = fns.get(i, 2) == "t";
    f.required = std::stoi(fns.get(i, 3));
    for (const auto& a : stored_json(fns.get(i, 4))) f.args.push_back({a["name"], a["type"], ""});
    cat.funcs[f.name].push_back(std::move(f));
  }
  return cat;
}

std::string quote_ident(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '\0') throw ApiError(400, "PGRST100", "identifier holds a NUL character");
    // Doubling keeps a quote inside the identifier: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string quote_qualified(const Table& t) {
  return quote_ident(t.schema) + "." + quote_ident(t.name);
}

pg::Query build_select(const Table& t, const ReadPlan& plan) {
  Sql sql;
  // Filters, order and limit sit in the inner select, so n counts the rows of this page and not
  // all matches; build_count gives that total. With one bound filter and a limit, $1 is the
  // filter, $2 the limit and $3 the size cap.
  sql << "with _a as (select coalesce(json_agg(_r), '[]')::text as a, count(*) as n from (select "
      << select_list(t, plan.select, "") << " from " << quote_qualified(t);
  where(sql, t, plan.filters, "");
  order_limit(sql, t, plan);
  sql << ") _r)";
  capped_answer(sql, plan.max_answer_bytes);
  return sql.done();
}

pg::Query build_count(const Table& t, const std::vector<Filter>& filters) {
  Sql sql;
  sql << "select count(*) from " << quote_qualified(t);
  where(sql, t, filters, "");
  return sql.done();
}

pg::Query build_insert(const Table& t, const json& rows, const std::vector<std::string>& columns,
                       const std::optional<std::vector<std::string>>& on_conflict, bool ignore_duplicates,
                       const WritePlan& plan) {
  if (!rows.is_array()) throw ApiError(400, "PGRST102", "Empty or invalid json");
  if (columns.empty()) throw ApiError(400, "PGRST102", "Empty or invalid json");
  std::string cols;
  for (const auto& name : columns) {
    if (!cols.empty()) cols += ", ";
    cols += quote_ident(known_column(t, name).name);
  }
  Sql sql;
  // All rows travel as one JSON parameter, and json_populate_recordset gives each field its
  // column's type. A row that lacks a listed column writes NULL there, while a column missing from
  // the list gets the table's default.
  std::string statement = "insert into " + quote_qualified(t) + " as _t (" + cols + ") select " + cols +
                          " from json_populate_recordset(null::" + quote_qualified(t) + ", " +
                          sql.bind(rows.dump()) + "::json)";
  if (on_conflict) {
    std::string keys;
    for (const auto& k : *on_conflict) {
      if (!keys.empty()) keys += ", ";
      keys += quote_ident(known_column(t, k).name);
    }
    if (keys.empty()) throw ApiError(400, "PGRST100", "on_conflict names no column");
    statement += " on conflict (" + keys + ")";
    if (ignore_duplicates) {
      statement += " do nothing";
    } else {
      // Each written column takes the proposed row's value, conflict keys included; columns not
      // written keep what is stored.
      statement += " do update set ";
      for (std::size_t i = 0; i < columns.size(); ++i) {
        std::string c = quote_ident(known_column(t, columns[i]).name);
        statement += (i ? ", " : "") + c + " = excluded." + c;
      }
    }
  }
  representation(sql, t, plan, statement);
  return sql.done();
}

pg::Query build_update(const Table& t, const json& values, const WritePlan& plan) {
  if (!values.is_object()) throw ApiError(400, "PGRST102", "Empty or invalid json");
  // An update without filters would reach every row, so it is refused before any text is built.
  if (plan.filters.empty())
    throw ApiError(400, "21000", "UPDATE requires a WHERE clause", "", "Add a filter to the request");
  Sql sql;
  std::string value = sql.bind(values.dump());
  std::string sets;
  for (const auto& [key, _] : values.items()) {
    std::string c = quote_ident(known_column(t, key).name);
    sets += (sets.empty() ? "" : ", ") + c + " = _v." + c;
  }
  // An empty object passes the is_object test but leaves nothing to set.
  if (sets.empty()) throw ApiError(400, "PGRST102", "Empty or invalid json", "nothing to update");
  std::string statement = "update " + quote_qualified(t) + " as _t set " + sets +
                          " from (select * from json_populate_record(null::" + quote_qualified(t) + ", " +
                          value + "::json)) _v";
  // filters takes over the bound values first, so its numbers go on from $2; starting empty it
  // would reuse $1, the JSON value. The list then goes back to sql for the size limit. The _t.
  // qualifier is needed because _v has the same column names.
  Sql filters;
  filters.params = std::move(sql.params);
  where(filters, t, plan.filters, "_t.");
  statement += filters.text;
  sql.params = std::move(filters.params);
  representation(sql, t, plan, statement);
  return sql.done();
}

pg::Query build_delete(const Table& t, const WritePlan& plan) {
  if (plan.filters.empty())
    throw ApiError(400, "21000", "DELETE requires a WHERE clause", "", "Add a filter to the request");
  Sql sql;
  Sql filters;
  where(filters, t, plan.filters, "_t.");
  // Nothing was bound before the filters, so they may start at $1, but sql must receive their
  // values before representation binds its limit.
  sql.params = std::move(filters.params);
  representation(sql, t, plan, "delete from " + quote_qualified(t) + " as _t" + filters.text);
  return sql.done();
}

pg::Value bind_json(const json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

pg::Query build_rpc(const Catalog& catalog, std::string_view name, const json& args, const Function** chosen,
                    std::size_t max_answer_bytes) {
  const auto* overloads = catalog.functions(name);
  auto missing = [&] {
    return ApiError(404, "PGRST202",
                    "Could not find the function public." + std::string(name) + " in the schema cache");
  };
  if (!overloads) throw missing();
  if (!args.is_object()) throw ApiError(400, "PGRST102", "Empty or invalid json");
  const Function* fn = nullptr;
  for (const auto& f : *overloads) {
    std::set<std::string> names;
    for (const auto& a : f.args) names.insert(a.name);
    // A fit needs two things: every key of args names an argument, and each required argument is
    // present. For f(a, b default), {"a":1} fits while {"b":1} and {"c":1} do not. The first fit
    // wins, even if a later overload fits too.
    bool fits = std::all_of(args.items().begin(), args.items().end(),
                            [&](const auto& item) { return names.count(item.key()) > 0; });
    for (int i = 0; fits && i < f.required; ++i)
      fits = args.contains(f.args[static_cast<std::size_t>(i)].name);
    if (fits) {
      fn = &f;
      break;
    }
  }
  if (!fn) throw missing();
  // The pointer leads into the catalog, which must outlive its use.
  if (chosen) *chosen = fn;
  Sql sql;
  std::string call = quote_ident("public") + "." + quote_ident(fn->name) + "(";
  bool first = true;
  for (const auto& a : fn->args) {
    // A left-out argument takes its default, which named notation allows at any position; one
    // given as null is passed as NULL instead.
    if (!args.contains(a.name)) continue;
    // The type comes from format_type() in the catalog, so the cast is well-formed SQL.
    call += (first ? "" : ", ") + quote_ident(a.name) + " => " + sql.bind(bind_json(args[a.name])) +
            "::" + a.type;
    first = false;
  }
  call += ")";
  if (fn->returns_void) {
    // The call sits in a fourth column, so it runs while the first three keep the shape of a read.
    sql << "select null::text, 1, null::integer, " << call;
    return sql.done();
  }
  // A set becomes one JSON array and n stays 1 however many rows it has. For a single value,
  // to_json keeps NULL as NULL, so text and size are both NULL.
  if (fn->returns_set)
    sql << "with _a as (select coalesce(json_agg(_r), '[]')::text as a, 1 as n from " << call << " _r)";
  else
    sql << "with _a as (select to_json(" << call << ")::text as a, 1 as n)";
  capped_answer(sql, max_answer_bytes);
  return sql.done();
}

}  // namespace tambry::cloud
