/*
 * Turns CLOUD_* variables into a checked Config and routes each HTTP request by its path to the
 * auth, REST, storage or realtime code. A request enters at handle, which offers auth calls to the
 * password pool first and otherwise answers from handle_now, where ApiErrors, database errors and
 * JSON errors become JSON answers; upgrade is the entry for WebSockets. The handlers share one App
 * with its two database pools, the catalog behind catalog_mu_ and the cache of verified tokens. A
 * caller is worked out in two steps: check_apikey tests the key, then caller_from_token decides
 * the role.
 */
#include "app.hpp"

#include <cstdlib>

#include "crypto.hpp"
#include "realtime.hpp"

namespace tambry::cloud {

using nlohmann::json;

namespace {

// A variable that is set but empty counts as unset and gives the fallback.
std::string env(const char* name, const std::string& fallback = "") {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// An unset variable leaves the field at its default. std::stoll stops at the first character it
// cannot read, so used is compared with the length: "12abc" gives 2 of 5 and is refused, as is
// "-1". Text that does not begin with a number throws from stoll itself.
template <class Number>
void number(Number& field, const char* name) {
  std::string text = env(name);
  if (text.empty()) return;
  std::size_t used = 0;
  long long value = std::stoll(text, &used);
  if (used != text.size() || value < 0) throw std::runtime_error(std::string(name) + " must be a number");
  field = static_cast<Number>(value);
}

void add_cors(http::Response& res) {
  res.set("Access-Control-Allow-Origin", "*");
  res.set("Access-Control-Expose-Headers", "Content-Range, X-Supabase-Api-Version, Content-Location, Range");
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

Config Config::from_env() {
  Config c;
  c.db_uri = env("CLOUD_DB_URI");
  c.api_db_uri = env("CLOUD_API_DB_URI", c.db_uri);
  c.address = env("CLOUD_ADDRESS", "127.0.0.1");
  number(c.port, "CLOUD_PORT");
  c.port_file = env("CLOUD_PORT_FILE");
  c.jwt_secret = env("CLOUD_JWT_SECRET");
  c.publishable_key = env("CLOUD_PUBLISHABLE_KEY");
  c.secret_key = env("CLOUD_SECRET_KEY");
  c.data_dir = env("CLOUD_DATA_DIR");
  // Numbers keep the defaults in Config unless set.
  number(c.jwt_expiry, "CLOUD_JWT_EXPIRY");
  number(c.refresh_reuse_seconds, "CLOUD_REFRESH_REUSE_SECONDS");
  number(c.threads, "CLOUD_THREADS");
  number(c.pool_size, "CLOUD_POOL_SIZE");
  number(c.password_threads, "CLOUD_PASSWORD_THREADS");
  number(c.signin_free_attempts_per_email, "CLOUD_SIGNIN_FREE_ATTEMPTS_PER_EMAIL");
  number(c.signin_free_attempts_per_address, "CLOUD_SIGNIN_FREE_ATTEMPTS_PER_ADDRESS");
  number(c.header_timeout, "CLOUD_HEADER_TIMEOUT");
  number(c.join_timeout, "CLOUD_JOIN_TIMEOUT");
  number(c.max_connections, "CLOUD_MAX_CONNECTIONS");
  number(c.max_connections_per_address, "CLOUD_MAX_CONNECTIONS_PER_ADDRESS");
  number(c.max_websockets, "CLOUD_MAX_WEBSOCKETS");
  number(c.max_websockets_per_address, "CLOUD_MAX_WEBSOCKETS_PER_ADDRESS");
  number(c.max_answer_bytes, "CLOUD_MAX_ANSWER_BYTES");
  number(c.rest_body_limit, "CLOUD_MAX_REST_BODY_BYTES");
  // Everything without a usable default is checked here, so a missing setting ends the start
  // before any connection or thread exists. A secret of 31 characters is refused, one of 32 taken.
  if (c.db_uri.empty() || c.jwt_secret.size() < 32 || c.publishable_key.empty() || c.secret_key.empty() ||
      c.data_dir.empty())
    throw std::runtime_error(
        "set CLOUD_DB_URI, CLOUD_JWT_SECRET (32+ characters), CLOUD_PUBLISHABLE_KEY, CLOUD_SECRET_KEY and "
        "CLOUD_DATA_DIR");
  return c;
}

App::App(Config c)
    : config(std::move(c)),
      admin(config.db_uri, 8),
      api(config.api_db_uri, static_cast<std::size_t>(config.pool_size)),
      signins_by_email(config.signin_free_attempts_per_email),
      signins_by_address(config.signin_free_attempts_per_address),
      decoy_password_hash(crypto::password_hash(crypto::random_token(16))),
      // Twice as many hashes may wait as run (each holds 64 MiB while it runs); more are refused.
      passwords(static_cast<std::size_t>(config.password_threads),
                2 * static_cast<std::size_t>(config.password_threads)) {
  // Loading the catalog here makes an unreadable database stop the start. Realtime comes last
  // because its constructor starts threads that use config, the admin pool and the catalog at
  // once.
  catalog();
  realtime = std::make_unique<Realtime>(*this);
}

// Defined here because the header only declares Realtime, and unique_ptr needs the complete type
// to delete it.
App::~App() = default;

// The lock is held while loading, so requests arriving meanwhile wait and share that one load.
// Callers get a shared_ptr to a const catalog and may go on using the old one after a reload.
// Loaded in second 100, a reload asked for in second 100 returns what is kept; one in second 101
// queries again.
std::shared_ptr<const Catalog> App::catalog(bool reload) {
  std::lock_guard lock(catalog_mu_);
  std::int64_t now = crypto::unix_now();
  // Reloads at most once a second, so unknown names cannot turn into a catalog-query flood.
  if (!catalog_ || (reload && now > catalog_loaded_)) {
    auto lease = admin.acquire();
    catalog_ = std::make_shared<const Catalog>(Catalog::load(*lease, "public"));
    catalog_loaded_ = now;
  }
  return catalog_;
}

// The header wins over the query parameter: a wrong key in the header is refused even when the
// parameter holds a right one. The constant-time comparison keeps the time taken from telling how
// much of a key matched.
void App::check_apikey(const http::Request& req) const {
  const std::string* key = req.header("apikey");
  if (!key) key = req.param("apikey");
  if (key && (crypto::equal_constant_time(*key, config.publishable_key) ||
              crypto::equal_constant_time(*key, config.secret_key)))
    return;
  throw ApiError(401, "401", key ? "Invalid API key" : "No API key found in request", "",
                 "Double check your publishable or secret API key.");
}

// The two configured keys stand for fixed roles and are tried before JWT parsing. Any other token
// must be cached already, or pass jwt_verify, name one of the three roles and, for authenticated,
// carry a string sub, which becomes user_id. claims_text holds the same claims as JSON text.
Caller App::caller_from_token(const std::string& token) const {
  Caller c;
  if (crypto::equal_constant_time(token, config.publishable_key)) {
    c.role = "anon";
    c.claims = {{"role", "anon"}};
  } else if (crypto::equal_constant_time(token, config.secret_key)) {
    c.role = "service_role";
    c.claims = {{"role", "service_role"}};
  } else {
    std::int64_t now = crypto::unix_now();
    if (auto known = verified_tokens_.find(token, static_cast<double>(now))) return std::move(*known);
    auto r = crypto::jwt_verify(token, config.jwt_secret, now);
    if (!r.claims) {
      if (r.error == "expired") throw ApiError(401, "PGRST303", "JWT expired");
      throw ApiError(401, "PGRST301", "JWT could not be decoded (" + r.error + ")");
    }
    c.claims = std::move(*r.claims);
    std::string role = c.claims.value("role", "");
    // Only the three API roles may be named: a token naming any other role is refused, never obeyed.
    if (role != "anon" && role != "authenticated" && role != "service_role")
      throw ApiError(401, "PGRST301", "JWT names a role that is not allowed");
    c.role = role;
    if (role == "authenticated") {
      if (!c.claims.contains("sub") || !c.claims["sub"].is_string())
        throw ApiError(401, "PGRST301", "JWT has no subject");
      c.user_id = c.claims["sub"];
    }
    c.claims_text = c.claims.dump();
    // Only a token that passed every check above is kept, and only until its own expiry.
    verified_tokens_.remember(token, c, c.claims["exp"].get<double>(), static_cast<double>(now));
    return c;
  }
  c.claims_text = c.claims.dump();
  return c;
}

Caller App::caller(const http::Request& req) const {
  check_apikey(req);
  const std::string* auth = req.header("authorization");
  if (auth) {
    std::string_view v = *auth;
    if (v.size() > 7 && (starts_with(v, "Bearer ") || starts_with(v, "bearer ")))
      return caller_from_token(std::string(v.substr(7)));
    throw ApiError(401, "PGRST301", "Authorization header must be a bearer token");
  }
  // check_apikey has thrown by now if neither place holds a key, so key is not null. Without an
  // Authorization header the key itself decides the role, anon or service_role.
  const std::string* key = req.header("apikey");
  if (!key) key = req.param("apikey");
  return caller_from_token(*key);
}

// Starts from 400 and moves the SQLSTATEs it knows. A missing privilege (42501) is 401 for an
// anonymous caller, who could still sign in, and 403 for others; unique and foreign key violations
// are 409, an unknown function or table 404, a cancelled statement 504, connection trouble 503.
// The last branch matches whole classes by two characters, so XX000 and XX001 both give 500.
ApiError from_pg(const pg::Error& e, bool anonymous) {
  const std::string& s = e.sqlstate;
  int status = 400;
  if (s == "42501")
    status = anonymous ? 401 : 403;
  else if (s == "23505" || s == "23503")
    status = 409;
  else if (s == "P0001")
    status = 400;
  else if (s == "42883" || s == "42P01")
    status = 404;
  else if (s == "57014")
    status = 504;
  else if (s == "53300" || s == "08006" || s == "08001" || s == "57P01")
    status = 503;
  else if (s.size() == 5 && (s.substr(0, 2) == "XX" || s.substr(0, 2) == "58"))
    status = 500;
  return ApiError(status, s, e.what(), e.detail, e.hint);
}

void App::handle(http::Request req, http::Respond respond) {
  auto with_cors = [respond](http::Response res) {
    add_cors(res);
    respond(std::move(res));
  };
  // substr(8) keeps the slash that ends the prefix, so "/auth/v1/token" is passed on as "/token".
  // An answer from the pool goes through with_cors; handle_now adds those headers itself, so its
  // answer is sent without the wrapper.
  if (starts_with(req.path, "/auth/v1/") &&
      handle_auth_on_password_pool(*this, req, std::string_view(req.path).substr(8), with_cors))
    return;
  respond(handle_now(req));
}

http::Response App::handle_now(const http::Request& req) {
  http::Response res;
  // Preflights are answered before routing and the key check, because a browser sends them without
  // the apikey header.
  if (req.method == "OPTIONS") {
    res.status = 204;
    add_cors(res);
    res.set("Access-Control-Allow-Methods", "GET, HEAD, POST, PATCH, PUT, DELETE, OPTIONS");
    res.set("Access-Control-Allow-Headers",
            "apikey, authorization, x-client-info, x-supabase-api-version, content-type, accept-profile, "
            "content-profile, prefer, x-upsert, cache-control, range, accept");
    res.set("Access-Control-Max-Age", "600");
    return res;
  }
  std::string_view path = req.path;
  try {
    if (starts_with(path, "/auth/v1/"))
      res = handle_auth(*this, req, path.substr(8));
    else if (starts_with(path, "/rest/v1/"))
      res = handle_rest(*this, req, path.substr(8));
    else if (starts_with(path, "/storage/v1/"))
      res = handle_storage(*this, req, path.substr(11));
    else if (path == "/realtime/v1/api/broadcast")
      res = realtime->http_broadcast(req);
    else if (path == "/health")
      res = http::Response::json(200, R"({"status":"ok"})");
    else
      throw ApiError(404, "404", "Not found");
  } catch (const ApiError& e) {
    res = http::Response::json(e.status, e.body());
  } catch (const pg::Error& e) {
    auto mapped = from_pg(e, false);
    res = http::Response::json(mapped.status, mapped.body());
  } catch (const nlohmann::json::exception&) {
    // A body field of the wrong JSON type.
    res = http::Response::json(400, ApiError(400, "PGRST102", "Invalid JSON value in the request").body());
  }
  // Added after the catch blocks, so that error answers carry the headers too and a page from
  // another origin can read them.
  add_cors(res);
  return res;
}

std::optional<http::BodyLimit> App::larger_body_limit(std::string_view method, std::string_view path) {
  if (!starts_with(path, "/storage/v1/")) return std::nullopt;
  auto limit = storage_upload_limit(*this, method, path.substr(11));
  if (limit) add_cors(limit->refusal);  // the page reads the refusal from another origin
  return limit;
}

// Fills either the handler or the refusal. check_apikey must come before connect, which
// dereferences the key without testing for null.
http::WsAccept App::upgrade(const http::Request& req, std::shared_ptr<http::WsConnection> conn) {
  http::WsAccept out;
  try {
    if (req.path != "/realtime/v1/websocket") throw ApiError(404, "404", "Not found");
    check_apikey(req);
    out.handler = realtime->connect(req, std::move(conn));
  } catch (const ApiError& e) {
    out.refusal = http::Response::json(e.status, e.body());
    add_cors(out.refusal);
  }
  return out;
}

}  // namespace tambry::cloud
