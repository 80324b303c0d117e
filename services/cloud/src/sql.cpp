#include "sql.hpp"

#include <algorithm>
#include <charconv>
#include <set>

namespace tambry::cloud {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxListItems = 1000;

[[noreturn]] void bad(const std::string& message, const std::string& details = "") {
  throw ApiError(400, "PGRST100", message, details);
}

[[noreturn]] void unknown_column(const Table& t, std::string_view name) {
  throw ApiError(400, "42703", "column " + t.name + "." + std::string(name) + " does not exist");
}

bool is_plain_name(std::string_view s) {
  if (s.empty() || s.size() > 63) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

const Column& known(const Table& t, std::string_view name) {
  const Column* c = t.column(name);
  if (!c) unknown_column(t, name);
  return *c;
}

// Builds one statement, numbering its parameters.
struct Sql {
  std::string text;
  std::vector<pg::Value> params;
  std::string bind(pg::Value v) {
    params.push_back(std::move(v));
    return "$" + std::to_string(params.size());
  }
  Sql& operator<<(std::string_view s) {
    text += s;
    return *this;
  }
  pg::Query done() { return {std::move(text), std::move(params)}; }
};

}  // namespace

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

void where(Sql& sql, const Table& t, const std::vector<Filter>& filters, std::string_view qualifier) {
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const Filter& f = filters[i];
    std::string col = std::string(qualifier) + quote_ident(known(t, f.column).name);
    sql << (i ? " and " : " where ");
    if (f.negate) sql << "not (";
    switch (f.op) {
      case Op::eq:
        sql << col << " = " << sql.bind(f.values[0]);
        break;
      case Op::neq:
        sql << col << " <> " << sql.bind(f.values[0]);
        break;
      case Op::lt:
        sql << col << " < " << sql.bind(f.values[0]);
        break;
      case Op::lte:
        sql << col << " <= " << sql.bind(f.values[0]);
        break;
      case Op::gt:
        sql << col << " > " << sql.bind(f.values[0]);
        break;
      case Op::gte:
        sql << col << " >= " << sql.bind(f.values[0]);
        break;
      case Op::like:
        sql << col << "::text like " << sql.bind(f.values[0]);
        break;
      case Op::ilike:
        sql << col << "::text ilike " << sql.bind(f.values[0]);
        break;
      case Op::in:
        sql << col << " = any(" << sql.bind(array_literal(f.values)) << ")";
        break;
      case Op::is:
        // The value was checked against this fixed set by the parser.
        if (f.values[0] == "null")
          sql << col << " is null";
        else if (f.values[0] == "true")
          sql << col << " is true";
        else if (f.values[0] == "false")
          sql << col << " is false";
        else
          sql << col << " is unknown";
        break;
    }
    if (f.negate) sql << ")";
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
    out += std::string(qualifier) + quote_ident(known(t, item.column).name);
    if (!item.alias.empty()) out += " as " + quote_ident(item.alias);
  }
  return out;
}

void order_limit(Sql& sql, const Table& t, const ReadPlan& plan) {
  for (std::size_t i = 0; i < plan.order.size(); ++i) {
    const Order& o = plan.order[i];
    sql << (i ? ", " : " order by ") << quote_ident(known(t, o.column).name) << (o.desc ? " desc" : " asc");
    if (o.nulls_first) sql << (*o.nulls_first ? " nulls first" : " nulls last");
  }
  if (plan.limit) sql << " limit " << sql.bind(std::to_string(*plan.limit)) << "::bigint";
  if (plan.offset) sql << " offset " << sql.bind(std::to_string(*plan.offset)) << "::bigint";
}

// Wraps a data-changing statement so it answers (JSON array, count) of the selected columns.
void representation(Sql& sql, const Table& t, const WritePlan& plan, const std::string& statement) {
  if (plan.returning == Returning::minimal) {
    // No RETURNING: that would make the row also pass the table's select policy.
    sql << statement;
    return;
  }
  sql << "with _w as (" << statement
      << " returning _t.*) select coalesce(json_agg(_r), '[]')::text, count(*) from (select "
      << select_list(t, plan.select, "") << " from _w) _r";
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::string ApiError::body() const {
  json j = {{"code", code}, {"message", what()}, {"details", nullptr}, {"hint", nullptr}};
  if (!details.empty()) j["details"] = details;
  if (!hint.empty()) j["hint"] = hint;
  return dump_text(j);
}

std::string dump_text(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

const Column* Table::column(std::string_view name) const {
  for (const auto& c : columns)
    if (c.name == name) return &c;
  return nullptr;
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
  for (int i = 0; i < keys.rows(); ++i) cat.tables[keys.get(i, 0)].primary_key.push_back(keys.get(i, 1));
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
    for (const auto& a : json::parse(fns.get(i, 4))) f.args.push_back({a["name"], a["type"], ""});
    cat.funcs[f.name].push_back(std::move(f));
  }
  return cat;
}

std::string quote_ident(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '\0') throw ApiError(400, "PGRST100", "identifier holds a NUL character");
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string quote_qualified(const Table& t) {
  return quote_ident(t.schema) + "." + quote_ident(t.name);
}

bool is_reserved_param(std::string_view name) {
  return name == "select" || name == "order" || name == "limit" || name == "offset" ||
         name == "on_conflict" || name == "columns" || name == "or" || name == "and" || name == "not.or" ||
         name == "not.and";
}

std::vector<std::string> parse_in_list(std::string_view text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')')
    bad("\"failed to parse filter (in." + std::string(text) + ")\"", "in. needs a parenthesised list");
  std::string_view body = text.substr(1, text.size() - 2);
  std::vector<std::string> out;
  if (body.empty()) return out;
  std::size_t i = 0;
  while (true) {
    std::string item;
    if (i < body.size() && body[i] == '"') {
      ++i;
      bool closed = false;
      while (i < body.size()) {
        char c = body[i++];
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
    if (i >= body.size()) {
      out.emplace_back();
      break;
    }
  }
  return out;
}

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
  auto dot = rest.find('.');
  if (dot == std::string_view::npos)
    bad("\"failed to parse filter (" + std::string(text) + ")\"", "expected operator.value");
  std::string_view op = rest.substr(0, dot);
  std::string_view value = rest.substr(dot + 1);
  static const std::pair<const char*, Op> ops[] = {
      {"eq", Op::eq},   {"neq", Op::neq},   {"lt", Op::lt},       {"lte", Op::lte}, {"gt", Op::gt},
      {"gte", Op::gte}, {"like", Op::like}, {"ilike", Op::ilike}, {"in", Op::in},   {"is", Op::is}};
  bool found = false;
  for (const auto& [name, o] : ops)
    if (op == name) {
      f.op = o;
      found = true;
    }
  if (!found)
    bad("\"failed to parse filter (" + std::string(text) + ")\"", "unknown operator " + std::string(op));
  if (f.op == Op::in) {
    f.values = parse_in_list(value);
  } else if (f.op == Op::is) {
    if (value != "null" && value != "true" && value != "false" && value != "unknown")
      bad("\"failed to parse filter (" + std::string(text) + ")\"", "is. takes null, true, false or unknown");
    f.values = {std::string(value)};
  } else {
    std::string v(value);
    // The client writes the SQL wildcard as '*' so that it survives in a URL.
    if (f.op == Op::like || f.op == Op::ilike) std::replace(v.begin(), v.end(), '*', '%');
    f.values = {std::move(v)};
  }
  return f;
}

std::vector<SelectItem> parse_select(std::string_view text) {
  std::vector<SelectItem> out;
  if (text.empty()) return out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    std::string_view item =
        trim(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    SelectItem s;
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
    out.push_back(std::move(s));
    if (out.size() > kMaxListItems) bad("too many columns in select");
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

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
    if (item.size() >= 2 && item.front() == '"' && item.back() == '"') item = item.substr(1, item.size() - 2);
    if (!is_plain_name(item)) bad("\"failed to parse columns parameter (" + std::string(text) + ")\"");
    out.emplace_back(item);
    if (out.size() > kMaxListItems) bad("too many columns");
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

long parse_count(std::string_view text, const char* what) {
  long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < 0)
    bad(std::string("\"failed to parse ") + what + " parameter (" + std::string(text) + ")\"");
  return v;
}

pg::Query build_select(const Table& t, const ReadPlan& plan) {
  Sql sql;
  sql << "select coalesce(json_agg(_r), '[]')::text, count(*) from (select "
      << select_list(t, plan.select, "") << " from " << quote_qualified(t);
  where(sql, t, plan.filters, "");
  order_limit(sql, t, plan);
  sql << ") _r";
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
    cols += quote_ident(known(t, name).name);
  }
  Sql sql;
  std::string statement = "insert into " + quote_qualified(t) + " as _t (" + cols + ") select " + cols +
                          " from json_populate_recordset(null::" + quote_qualified(t) + ", " +
                          sql.bind(rows.dump()) + "::json)";
  if (on_conflict) {
    std::string keys;
    for (const auto& k : *on_conflict) {
      if (!keys.empty()) keys += ", ";
      keys += quote_ident(known(t, k).name);
    }
    if (keys.empty()) throw ApiError(400, "PGRST100", "on_conflict names no column");
    statement += " on conflict (" + keys + ")";
    if (ignore_duplicates) {
      statement += " do nothing";
    } else {
      statement += " do update set ";
      for (std::size_t i = 0; i < columns.size(); ++i) {
        std::string c = quote_ident(known(t, columns[i]).name);
        statement += (i ? ", " : "") + c + " = excluded." + c;
      }
    }
  }
  representation(sql, t, plan, statement);
  return sql.done();
}

pg::Query build_update(const Table& t, const json& values, const WritePlan& plan) {
  if (!values.is_object()) throw ApiError(400, "PGRST102", "Empty or invalid json");
  if (plan.filters.empty())
    throw ApiError(400, "21000", "UPDATE requires a WHERE clause", "", "Add a filter to the request");
  Sql sql;
  std::string value = sql.bind(values.dump());
  std::string sets;
  for (const auto& [key, _] : values.items()) {
    std::string c = quote_ident(known(t, key).name);
    sets += (sets.empty() ? "" : ", ") + c + " = _v." + c;
  }
  if (sets.empty()) throw ApiError(400, "PGRST102", "Empty or invalid json", "nothing to update");
  std::string statement = "update " + quote_qualified(t) + " as _t set " + sets +
                          " from (select * from json_populate_record(null::" + quote_qualified(t) + ", " +
                          value + "::json)) _v";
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
  sql.params = std::move(filters.params);
  representation(sql, t, plan, "delete from " + quote_qualified(t) + " as _t" + filters.text);
  return sql.done();
}

pg::Value bind_json(const json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

pg::Query build_rpc(const Catalog& catalog, std::string_view name, const json& args,
                    const Function** chosen) {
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
  if (chosen) *chosen = fn;
  Sql sql;
  std::string call = quote_ident("public") + "." + quote_ident(fn->name) + "(";
  bool first = true;
  for (const auto& a : fn->args) {
    if (!args.contains(a.name)) continue;
    // The type comes from format_type() in the catalog, so the cast is well-formed SQL.
    call += (first ? "" : ", ") + quote_ident(a.name) + " => " + sql.bind(bind_json(args[a.name])) +
            "::" + a.type;
    first = false;
  }
  call += ")";
  if (fn->returns_void)
    sql << "select " << call << ", null::text";
  else if (fn->returns_set)
    sql << "select null, coalesce(json_agg(_r), '[]')::text from " << call << " _r";
  else
    sql << "select null, to_json(" << call << ")::text";
  return sql.done();
}

RowFilter parse_row_filter(const Table& t, std::string_view text) {
  auto eq = text.find('=');
  if (eq == std::string_view::npos) bad("invalid filter \"" + std::string(text) + "\"");
  Filter f = parse_filter(text.substr(0, eq), text.substr(eq + 1));
  if (f.negate || f.op == Op::like || f.op == Op::ilike || f.op == Op::is)
    bad("unsupported realtime filter \"" + std::string(text) + "\"");
  known(t, f.column);
  return {f.column, f.op, f.values};
}

bool row_matches(const RowFilter& f, const json& row) {
  if (!row.is_object() || !row.contains(f.column)) return false;
  const json& v = row[f.column];
  if (v.is_null()) return false;
  std::string text = v.is_string() ? v.get<std::string>() : v.dump();
  auto compare = [&](const std::string& other) -> int {
    if (v.is_number()) {
      double a = v.get<double>();
      double b = 0;
      auto [end, ec] = std::from_chars(other.data(), other.data() + other.size(), b);
      if (ec == std::errc() && end == other.data() + other.size()) return a < b ? -1 : a > b ? 1 : 0;
    }
    return text.compare(other) < 0 ? -1 : text.compare(other) > 0 ? 1 : 0;
  };
  switch (f.op) {
    case Op::eq:
      return compare(f.values[0]) == 0;
    case Op::neq:
      return compare(f.values[0]) != 0;
    case Op::lt:
      return compare(f.values[0]) < 0;
    case Op::lte:
      return compare(f.values[0]) <= 0;
    case Op::gt:
      return compare(f.values[0]) > 0;
    case Op::gte:
      return compare(f.values[0]) >= 0;
    case Op::in:
      return std::any_of(f.values.begin(), f.values.end(),
                         [&](const std::string& s) { return compare(s) == 0; });
    default:
      return false;
  }
}

}  // namespace tambry::cloud
