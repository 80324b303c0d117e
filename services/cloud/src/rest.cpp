// /rest/v1: the PostgREST dialect the client library speaks, over the real tables and policies.
#include "app.hpp"

namespace tambry::cloud {

using nlohmann::json;

namespace {

// What the Prefer header asks for. With nothing set, a write returns no rows, a conflict is an
// error and no total is counted.
struct Prefer {
  bool representation = false;
  bool merge = false;
  bool ignore = false;
  // Also set for planned and estimated counts, which are answered with the exact one.
  bool count_exact = false;
};

// Splits each Prefer header at commas, trims spaces and ignores tokens it does not know. Names are
// compared in lower case, so the request must hold them that way.
Prefer parse_prefer(const http::Request& req) {
  Prefer p;
  for (const auto& [name, value] : req.headers) {
    if (name != "prefer") continue;
    std::size_t start = 0;
    while (start <= value.size()) {
      auto comma = value.find(',', start);
      std::string token = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      // For a blank token the search finds nothing and the whole token is erased; the next line
      // then works on an empty string, as npos + 1 is 0.
      token.erase(0, token.find_first_not_of(' '));
      token.erase(token.find_last_not_of(' ') + 1);
      if (token == "return=representation")
        p.representation = true;
      else if (token == "resolution=merge-duplicates")
        p.merge = true;
      else if (token == "resolution=ignore-duplicates")
        p.ignore = true;
      else if (token == "count=exact" || token == "count=planned" || token == "count=estimated")
        p.count_exact = true;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return p;
}

// Searched as a substring, so the type is also found in a list or with parameters after it.
bool wants_object(const http::Request& req) {
  const std::string* accept = req.header("accept");
  return accept && accept->find("application/vnd.pgrst.object+json") != std::string::npos;
}

void check_profile(const http::Request& req) {
  for (const char* name : {"accept-profile", "content-profile"}) {
    const std::string* profile = req.header(name);
    if (profile && *profile != "public")
      throw ApiError(406, "PGRST106", "The schema must be one of the following: public");
  }
}

// May replace the caller's catalog with a fresh one when the name is unknown. The returned table
// lives inside that catalog, so the caller must hold on to cat for as long as it uses the table.
const Table& find_table(App& app, std::shared_ptr<const Catalog>& cat, const std::string& name) {
  const Table* t = cat->table(name);
  if (!t) {
    cat = app.catalog(true);
    t = cat->table(name);
  }
  if (!t) {
    throw ApiError(404, "PGRST205", "Could not find the table 'public." + name + "' in the schema cache");
  }
  return *t;
}

ReadPlan read_plan(const App& app, const http::Request& req) {
  ReadPlan plan;
  plan.max_answer_bytes = app.config.max_answer_bytes;
  // A key not named here is taken as a column to filter on, so age=gte.18 becomes a filter on age.
  // A column given twice yields two filters, while a repeated select, order, limit or offset keeps
  // the last one.
  for (const auto& [key, value] : req.query) {
    if (key == "select")
      plan.select = parse_select(value);
    else if (key == "order")
      plan.order = parse_order(value);
    else if (key == "limit")
      plan.limit = parse_count(value, "limit");
    else if (key == "offset")
      plan.offset = parse_count(value, "offset");
    else if (key == "or" || key == "and" || key == "not.or" || key == "not.and")
      throw ApiError(400, "PGRST100", "\"failed to parse logic tree (" + value + ")\"",
                     "or/and filters are not supported");
    else if (key == "on_conflict" || key == "columns")
      continue;
    else
      plan.filters.push_back(parse_filter(key, value));
  }
  return plan;
}

// The object a single-row request answers, or PGRST116 when there is not exactly one.
std::string single_row(const std::string& array_text, long rows) {
  if (rows != 1)
    throw ApiError(406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                   "The result contains " + std::to_string(rows) + " rows");
  return dump_text(stored_json(array_text).at(0));
}

// The answer text of a statement built by sql.cpp: (text, count, size), the text NULL when it was
// larger than the limit.
std::string answer_text(const pg::Result& r, std::size_t limit) {
  // A null text with a size means the answer was too large; a null text without a size is a real
  // SQL null and is answered as JSON null.
  if (r.is_null(0, 0) && !r.is_null(0, 2))
    throw ApiError(
        400, "54000",
        "The answer would be " + r.get(0, 2) + " bytes, more than the limit of " + std::to_string(limit), "",
        "Select fewer columns, or fewer rows with limit and offset.");
  return r.is_null(0, 0) ? "null" : r.get(0, 0);
}

http::Response json_response(int status, std::string body, bool object) {
  http::Response res = http::Response::json(status, std::move(body));
  // Relies on the content type being the first header that Response::json() sets.
  if (object) res.headers[0].second = "application/vnd.pgrst.object+json; charset=utf-8";
  return res;
}

// The statements are built before a connection is taken, so a request that does not parse does not
// occupy one. They run under the caller's role and claims, which is what makes the table's
// policies apply.
http::Response read(App& app, const http::Request& req, const Caller& who, const Table& t) {
  ReadPlan plan = read_plan(app, req);
  Prefer prefer = parse_prefer(req);
  std::vector<pg::Query> queries{build_select(t, plan)};
  if (prefer.count_exact) queries.push_back(build_count(t, plan.filters));
  auto lease = app.api.acquire();
  auto results = lease->run_as(who.role, who.claims_text, queries);
  std::string body = answer_text(results[0], plan.max_answer_bytes);
  long rows = std::stol(results[0].get(0, 1));
  bool object = wants_object(req);
  if (object) body = single_row(body, rows);
  http::Response res = json_response(200, std::move(body), object);
  long first = plan.offset.value_or(0);
  // The second result exists only when the count was asked for.
  std::string total = prefer.count_exact ? results[1].get(0, 0) : "*";
  res.set("Content-Range", rows > 0
                               ? std::to_string(first) + "-" + std::to_string(first + rows - 1) + "/" + total
                               : "*/" + total);
  return res;
}

json parse_json_body(const http::Request& req) {
  // No body counts as an empty object, so a function without arguments can be called with a bare
  // POST.
  if (req.body.empty()) return json::object();
  std::string why;
  auto body = parse_json(req.body, &why);
  if (body.is_discarded()) throw ApiError(400, "PGRST102", "Empty or invalid json", why);
  return body;
}

// Reads the query string as for a select but takes over only the select list and the filters.
WritePlan write_plan(const App& app, const http::Request& req, const Prefer& prefer, bool filters) {
  WritePlan plan;
  plan.max_answer_bytes = app.config.max_answer_bytes;
  ReadPlan parsed = read_plan(app, req);
  // Since unknown parameters are read as filters, a misspelt parameter on an insert is refused
  // here too.
  if (!filters && !parsed.filters.empty())
    throw ApiError(400, "PGRST100", "Filters are not allowed on inserts");
  plan.select = parsed.select;
  plan.filters = parsed.filters;
  plan.returning = prefer.representation ? Returning::representation : Returning::minimal;
  return plan;
}

// Runs one data-changing statement; a single-row request that does not touch exactly one row is
// rolled back, as the client expects.
http::Response write(App& app, const Caller& who, const pg::Query& q, const WritePlan& plan, bool object,
                     int status) {
  auto lease = app.api.acquire();
  pg::Transaction tx(*lease, who.role, who.claims_text);
  pg::Result r = tx.exec(q);
  bool rep = plan.returning == Returning::representation;
  // With rows returned, the count comes from the statement's own second column; otherwise from the
  // number of affected rows.
  long rows = rep ? std::stol(r.get(0, 1)) : r.affected();
  std::string body = rep ? answer_text(r, plan.max_answer_bytes) : "";  // throws before the commit
  if (object && rep) body = single_row(body, rows);                     // throws before the commit
  // Comes after the size and single-row checks, because a throw before it leaves the transaction
  // uncommitted.
  tx.commit();
  http::Response res;
  if (rep) {
    res = json_response(status, std::move(body), object);
  } else {
    // Without a body, 200 becomes 204, while an insert's 201 stays.
    res.status = status == 200 ? 204 : status;
  }
  res.set("Content-Range", "*/" + std::to_string(rows));
  return res;
}

http::Response insert(App& app, const http::Request& req, const Caller& who, const Table& t) {
  Prefer prefer = parse_prefer(req);
  json body = parse_json_body(req);
  // A single object is treated as a list of one row.
  json rows = body.is_array() ? body : json::array({body});
  std::vector<std::string> columns;
  if (const std::string* given = req.param("columns")) {
    columns = parse_columns(*given);
  } else {
    // Without a columns parameter, the columns are the union of the keys of all rows:
    // [{"a":1},{"b":2}] gives a and b.
    for (const auto& row : rows) {
      if (!row.is_object()) throw ApiError(400, "PGRST102", "All object keys must match");
      for (const auto& [key, _] : row.items())
        if (std::find(columns.begin(), columns.end(), key) == columns.end()) columns.push_back(key);
    }
  }
  // Unset means a plain insert. For a merge or ignore it names the columns that decide what a
  // duplicate is, the primary key unless on_conflict says otherwise.
  std::optional<std::vector<std::string>> conflict;
  if (prefer.merge || prefer.ignore) {
    if (const std::string* on = req.param("on_conflict"))
      conflict = parse_columns(*on);
    else
      conflict = t.primary_key;
  }
  // An empty list has nothing to insert, so it succeeds without a statement.
  if (rows.empty()) {
    http::Response res = json_response(201, "[]", false);
    if (!prefer.representation) res = http::Response{201, {}, ""};
    return res;
  }
  WritePlan plan = write_plan(app, req, prefer, false);
  return write(app, who, build_insert(t, rows, columns, conflict, prefer.ignore, plan), plan,
               wants_object(req), 201);
}

http::Response rpc(App& app, const http::Request& req, const Caller& who, const std::string& name) {
  json args;
  if (req.method == "GET" || req.method == "HEAD") {
    args = json::object();
    // Arguments from a query string are all text, and a repeated name keeps its last value.
    for (const auto& [k, v] : req.query) args[k] = v;
  } else {
    args = parse_json_body(req);
  }
  auto cat = app.catalog();
  if (!cat->functions(name)) cat = app.catalog(true);
  const Function* fn = nullptr;
  // Also sets fn, which points into the catalog; cat therefore has to live until fn is last read
  // below.
  pg::Query q = build_rpc(*cat, name, args, &fn, app.config.max_answer_bytes);
  auto lease = app.api.acquire();
  auto results = lease->run_as(who.role, who.claims_text, {q});
  if (fn->returns_void) return http::Response{204, {}, ""};
  std::string body = answer_text(results[0], app.config.max_answer_bytes);
  return json_response(200, std::move(body), false);
}

}  // namespace

http::Response handle_rest(App& app, const http::Request& req, std::string_view path) {
  Caller who = app.caller(req);
  check_profile(req);
  if (req.body.size() > app.config.rest_body_limit)
    throw ApiError(
        413, "PGRST413", "Payload Too Large",
        "The request body is larger than " + std::to_string(app.config.rest_body_limit) + " bytes");
  // The path must begin with a slash, which is dropped; an empty path would make substr() throw.
  std::string name(path.substr(1));
  try {
    if (name.rfind("rpc/", 0) == 0) {
      if (req.method != "POST" && req.method != "GET" && req.method != "HEAD")
        throw ApiError(405, "PGRST117", "Unsupported HTTP method: " + req.method);
      return rpc(app, req, who, name.substr(4));
    }
    if (name.empty() || name.find('/') != std::string::npos)
      throw ApiError(404, "PGRST125", "Invalid path specified in request URL");
    // Held in this scope until the request is answered, because t refers into it.
    auto cat = app.catalog();
    const Table& t = find_table(app, cat, name);
    if (req.method == "GET" || req.method == "HEAD") return read(app, req, who, t);
    if (req.method == "POST") return insert(app, req, who, t);
    Prefer prefer = parse_prefer(req);
    if (req.method == "PATCH") {
      WritePlan plan = write_plan(app, req, prefer, true);
      return write(app, who, build_update(t, parse_json_body(req), plan), plan, wants_object(req), 200);
    }
    if (req.method == "DELETE") {
      WritePlan plan = write_plan(app, req, prefer, true);
      return write(app, who, build_delete(t, plan), plan, wants_object(req), 200);
    }
    throw ApiError(405, "PGRST117", "Unsupported HTTP method: " + req.method);
  } catch (const pg::Error& e) {
    // Database errors from any of the handlers are translated in this one place, with word of
    // whether the caller was anonymous.
    throw from_pg(e, who.role == "anon");
  }
}

}  // namespace tambry::cloud
