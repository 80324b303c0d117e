// /auth/v1: e-mail and password accounts, sessions with rotating refresh tokens, HS256 access tokens.
#include <optional>
#include <regex>

#include "app.hpp"
#include "crypto.hpp"

namespace tambry::cloud {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxAuthBody = 64 * 1024;
// Compared with the length of the re-serialised JSON, so spaces and line breaks in the request do
// not count towards it.
constexpr std::size_t kMaxMetadata = 16 * 1024;

// Thrown from any depth of a request step and turned into a reply by `answer`. `extra` is merged
// into the error body last, so a key in it named `code` or `message` would replace the standard
// one.
struct AuthError : std::runtime_error {
  int status;
  std::string code;
  json extra;
  AuthError(int s, std::string c, const std::string& m, json x = json::object())
      : std::runtime_error(m), status(s), code(std::move(c)), extra(std::move(x)) {}
};

http::Response reply(int status, const json& body) {
  auto res = http::Response::json(status, dump_text(body));
  // Without this header the client reads `error_code` instead of `code`.
  res.set("X-Supabase-Api-Version", "2024-01-01");
  return res;
}

// Size is tested before parsing, so an oversized body costs no parse. The preset reason is what
// the caller sees when the text is valid JSON of another kind, such as `[1]`.
json parse_body(const http::Request& req) {
  if (req.body.size() > kMaxAuthBody) throw AuthError(413, "request_too_large", "Request body too large");
  std::string why = "not an object";
  auto body = parse_json(req.body, &why);
  if (!body.is_object()) throw AuthError(400, "bad_json", "Could not parse request body as JSON: " + why);
  return body;
}

// A missing field and one of the wrong type both come back as "", so `{"password": 123}` counts as
// no password. Callers must test for empty themselves.
std::string string_field(const json& body, const char* name) {
  if (!body.contains(name) || !body[name].is_string()) return "";
  return body[name].get<std::string>();
}

// PostgreSQL builds the whole user object and the cast to text delivers it as one column.
// `session_for` copies id, email and both metadata keys from it into the token claims, so renaming
// a key here breaks signing in.
const char* kUserJson = R"(json_build_object(
    'id', id, 'aud', aud, 'role', role, 'email', email, 'phone', '',
    'email_confirmed_at', email_confirmed_at, 'confirmed_at', email_confirmed_at,
    'last_sign_in_at', last_sign_in_at, 'app_metadata', raw_app_meta_data,
    'user_metadata', raw_user_meta_data, 'identities', '[]'::json,
    'created_at', created_at, 'updated_at', updated_at, 'is_anonymous', false)::text)";

// Inside an open transaction this sees that transaction's own updates. An id that is not a uuid
// fails in the cast, which `answer` reports as a 400.
json load_user(pg::Connection& c, const std::string& id) {
  auto r = c.exec({std::string("select ") + kUserJson + " from auth.users where id = $1::uuid", {id}});
  if (r.rows() != 1) throw AuthError(403, "user_not_found", "User from sub claim in JWT does not exist");
  return stored_json(r.get(0, 0));
}

// Issues an access token and a new refresh token for a session.
json session_for(App& app, pg::Connection& c, const json& user, const std::string& session_id,
                 const std::string& refresh_token) {
  // One clock reading serves `iat`, `exp` and the `amr` timestamp, so `expires_at` in the body
  // equals the signed `exp`: at 1000 with an expiry of 3600 both are 4600.
  std::int64_t now = crypto::unix_now();
  std::int64_t exp = now + app.config.jwt_expiry;
  // The claims are a snapshot of the user row. Metadata changed later shows up in a token only
  // after the next refresh or sign-in.
  json claims = {{"aud", "authenticated"},
                 {"exp", exp},
                 {"iat", now},
                 {"iss", app.config.public_url + "/auth/v1"},
                 {"sub", user["id"]},
                 {"email", user["email"]},
                 {"phone", ""},
                 {"app_metadata", user["app_metadata"]},
                 {"user_metadata", user["user_metadata"]},
                 {"role", "authenticated"},
                 {"aal", "aal1"},
                 {"amr", json::array({{{"method", "password"}, {"timestamp", now}}})},
                 {"session_id", session_id},
                 {"is_anonymous", false}};
  (void)c;
  return {{"access_token", crypto::jwt_sign(claims, app.config.jwt_secret)},
          {"token_type", "bearer"},
          {"expires_in", app.config.jwt_expiry},
          {"expires_at", exp},
          {"refresh_token", refresh_token},
          {"user", user}};
}

// Returns the plain token, which exists only in the reply; the table gets its hash. `parent` is
// the hash of the token being replaced, or null for the first token of a session. Call it inside
// the transaction that creates the session or revokes the parent, so that both take effect or
// neither does.
std::string new_refresh_token(pg::Connection& c, const std::string& user_id, const std::string& session_id,
                              const pg::Value& parent) {
  // The hash has no salt because `refresh` must find the row by hashing the presented token again.
  std::string token = crypto::random_token(32);
  c.exec(
      {"insert into auth.refresh_tokens (token_hash, user_id, session_id, parent) values ($1, $2::uuid, "
       "$3::uuid, $4)",
       {crypto::sha256_hex(token), user_id, session_id, parent}});
  return token;
}

// Sign-in time, session row and first refresh token are committed together, so no session is left
// without a token.
json start_session(App& app, pg::Connection& c, const std::string& user_id) {
  c.exec("begin");
  try {
    c.exec({"update auth.users set last_sign_in_at = now() where id = $1::uuid", {user_id}});
    auto s = c.exec({"insert into auth.sessions (user_id) values ($1::uuid) returning id", {user_id}});
    std::string session_id = s.get(0, 0);
    std::string token = new_refresh_token(c, user_id, session_id, std::nullopt);
    // Read before the commit, so a user deleted in the meantime makes this throw and takes the new
    // session back as well. The answer also carries the sign-in time set above.
    json user = load_user(c, user_id);
    c.exec("commit");
    return session_for(app, c, user, session_id, token);
  } catch (...) {
    // A failure in `session_for` arrives after the commit, when there is nothing left to roll
    // back. Otherwise the transaction must be closed here, before the leased connection is given
    // up.
    if (c.in_transaction()) c.exec("rollback");
    throw;
  }
}

bool valid_email(const std::string& email) {
  static const std::regex pattern(R"(^[^\s@"<>(),;:\\\[\]]+@[^\s@"<>(),;:\\\[\]]+\.[^\s@"<>(),;:\\\[\]]+$)");
  return email.size() >= 3 && email.size() <= 320 && std::regex_match(email, pattern);
}

std::string lower(std::string s) {
  for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Lengths are in bytes. The upper bound limits how much input the password hash is given.
void check_password(const std::string& password) {
  if (password.size() < 6)
    throw AuthError(422, "weak_password", "Password should be at least 6 characters.",
                    {{"weak_password", {{"reasons", {"length"}}}}});
  if (password.size() > 1024) throw AuthError(422, "validation_failed", "Password is too long");
}

json sign_up(App& app, const http::Request& req) {
  json body = parse_body(req);
  std::string email = lower(string_field(body, "email"));
  std::string password = string_field(body, "password");
  if (!valid_email(email))
    throw AuthError(400, "validation_failed", "Unable to validate email address: invalid format");
  check_password(password);
  // Metadata that is not an object is dropped in favour of `{}` here, whereas `update_user`
  // refuses it.
  json data = body.contains("data") && body["data"].is_object() ? body["data"] : json::object();
  if (data.dump().size() > kMaxMetadata)
    throw AuthError(422, "validation_failed", "User metadata is too large");
  if (const std::string* redirect = req.param("redirect_to")) {
    // Only a web address is ever accepted as the place a confirmation link leads to.
    static const std::regex web(R"(^https?://[^\s]+$)", std::regex::icase);
    if (redirect->size() > 2048 || !std::regex_match(*redirect, web))
      throw AuthError(400, "validation_failed", "redirect_to must be an http or https address");
  }
  // Hashing is slow, so it comes before a pooled connection is taken.
  std::string hash = crypto::password_hash(password);
  auto lease = app.admin.acquire();
  std::string id;
  try {
    // Sign-ups are confirmed at once: the stand-in sends no mail.
    auto r = lease->exec(
        {"insert into auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at) "
         "values ($1, $2, $3::jsonb, now()) returning id",
         {email, hash, data.dump()}});
    id = r.get(0, 0);
  } catch (const pg::Error& e) {
    // 23505 is PostgreSQL's unique violation. Letting the insert find the duplicate, with no
    // lookup beforehand, means two simultaneous sign-ups for one address cannot both succeed.
    if (e.sqlstate == "23505") throw AuthError(422, "user_already_exists", "User already registered");
    throw;
  }
  // The insert ran outside a transaction and is already permanent. If starting the session fails,
  // the account remains and its owner can sign in normally.
  return start_session(app, *lease, id);
}

// Charges a password sign-in to its e-mail and network address (throttle.hpp), before it is
// queued for its password check.
void admit_sign_in(App& app, const http::Request& req) {
  json body = parse_body(req);
  std::string email = lower(string_field(body, "email"));
  std::int64_t now = crypto::unix_now();
  // Both arguments are evaluated, so the attempt is charged to both counters even when one already
  // refuses it. The longer wait is reported: 0 and 30 seconds give 30.
  std::int64_t wait = std::max(app.signins_by_email.charge(email, now),
                               app.signins_by_address.charge(req.remote_address, now));
  if (wait > 0)
    throw AuthError(429, "over_request_rate_limit",
                    "Too many sign-in attempts; try again in " + std::to_string(wait) + " seconds",
                    {{"retry_after", wait}});
}

json sign_in(App& app, const http::Request& req) {
  json body = parse_body(req);
  std::string email = lower(string_field(body, "email"));
  std::string password = string_field(body, "password");
  if (email.empty() || password.empty()) throw AuthError(400, "validation_failed", "missing email or phone");
  // Declared outside the block because the row is still needed after the connection has been
  // returned.
  pg::Result r;
  {
    // The connection goes back to the pool before the slow hash.
    auto lease = app.admin.acquire();
    r = lease->exec(
        {"select id, encrypted_password, email_confirmed_at is not null from auth.users where email = $1",
         {email}});
  }
  // An unknown address costs the same hashing time as a wrong password.
  bool found = r.rows() == 1 && !r.is_null(0, 1);
  const std::string& stored = found ? r.get(0, 1) : app.decoy_password_hash;
  // `password_verify` must stay on the left of `&&`: with `found` first, an unknown address would
  // skip the hash and answer faster. `found` still has to hold, so a password matching the decoy
  // signs nobody in.
  bool ok = crypto::password_verify(stored, password) && found;
  if (!ok) throw AuthError(400, "invalid_credentials", "Invalid login credentials");
  // Takes back what `admit_sign_in` charged for this attempt, so correct sign-ins do not use up
  // the allowance.
  app.signins_by_email.clear(email);
  app.signins_by_address.refund(req.remote_address);
  // Tested only after the password, so the account's state is revealed only to someone who knows
  // it.
  if (r.get(0, 2) != "t") throw AuthError(400, "email_not_confirmed", "Email not confirmed");
  auto lease = app.admin.acquire();
  return start_session(app, *lease, r.get(0, 0));
}

// Each use replaces the token: the presented one is revoked and a successor is stored with it as
// parent. The row lock makes two requests with the same token take turns, so the second sees the
// first one's revocation.
json refresh(App& app, const http::Request& req) {
  json body = parse_body(req);
  std::string token = string_field(body, "refresh_token");
  if (token.empty() || token.size() > 256)
    throw AuthError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
  auto lease = app.admin.acquire();
  auto& c = *lease;
  c.exec("begin");
  try {
    std::string hash = crypto::sha256_hex(token);
    // For a revoked token `updated_at` is the moment of its use, so the fourth column tells
    // whether that was recent. With a reuse time of 10 seconds, a token used 4 seconds ago gives
    // true and one used 11 seconds ago false.
    auto r =
        c.exec({"select user_id, session_id, revoked, updated_at > now() - make_interval(secs => $2) "
                "from auth.refresh_tokens where token_hash = $1 for update",
                {hash, std::to_string(app.config.refresh_reuse_seconds)}});
    if (r.rows() != 1)
      throw AuthError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    std::string user_id = r.get(0, 0), session_id = r.get(0, 1);
    std::string parent = hash;
    if (r.get(0, 2) == "t") {
      // Two windows of one app may refresh with the same token at once: shortly after its use it
      // still rotates the session's current token. Later, a used token may be stolen: the session ends.
      auto active =
          c.exec({"select token_hash from auth.refresh_tokens where session_id = $1::uuid and not revoked "
                  "for update",
                  {session_id}});
      if (r.get(0, 3) != "t" || active.rows() != 1) {
        // Committed before the throw, because the handler below would otherwise roll the deletion
        // back and the session would live on.
        c.exec({"delete from auth.sessions where id = $1::uuid", {session_id}});
        c.exec("commit");
        throw AuthError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
      }
      // If A was already replaced by B and A arrives again in time, B is the token to revoke, and
      // the new token C gets B as its parent. That keeps one unrevoked token per session, which
      // the check above relies on.
      parent = active.get(0, 0);
    }
    // Setting `updated_at` here starts the reuse period that the query above measures.
    c.exec({"update auth.refresh_tokens set revoked = true, updated_at = now() where token_hash = $1",
            {parent}});
    c.exec({"update auth.sessions set updated_at = now() where id = $1::uuid", {session_id}});
    std::string next = new_refresh_token(c, user_id, session_id, parent);
    json user = load_user(c, user_id);
    c.exec("commit");
    return session_for(app, c, user, session_id, next);
  } catch (...) {
    if (c.in_transaction()) c.exec("rollback");
    throw;
  }
}

// The signed-in user behind a bearer token whose session still exists.
struct Signed {
  std::string user_id;
  std::string session_id;
};

// A valid signature is not enough: the session row must exist too. Logging out deletes that row,
// so an unexpired access token stops working at these endpoints immediately.
Signed signed_in(App& app, pg::Connection& c, const http::Request& req) {
  const std::string* auth = req.header("authorization");
  // "Bearer " is 7 characters, so 8 is the shortest header holding any token. The scheme is
  // matched with its exact case.
  if (!auth || auth->size() < 8 || auth->substr(0, 7) != "Bearer ")
    throw AuthError(401, "no_authorization", "This endpoint requires a Bearer token");
  auto r = crypto::jwt_verify(std::string_view(*auth).substr(7), app.config.jwt_secret, crypto::unix_now());
  if (!r.claims) {
    if (r.error == "expired")
      throw AuthError(
          401, "bad_jwt",
          "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired");
    throw AuthError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature, " + r.error);
  }
  const json& claims = *r.claims;
  // Tokens signed with the same secret for another role are turned away here.
  if (claims.value("role", "") != "authenticated" || !claims.contains("sub") || !claims["sub"].is_string())
    throw AuthError(403, "bad_jwt", "invalid claim: missing sub claim");
  Signed s{claims["sub"], claims.value("session_id", "")};
  if (s.session_id.empty())
    throw AuthError(403, "session_not_found", "Session from session_id claim in JWT does not exist");
  // Both ids have to match one row, so a session belonging to a different user does not count.
  auto found = c.exec(
      {"select 1 from auth.sessions where id = $1::uuid and user_id = $2::uuid", {s.session_id, s.user_id}});
  if (found.rows() != 1)
    throw AuthError(403, "session_not_found", "Session from session_id claim in JWT does not exist");
  return s;
}

// Answers from the current row and not from the token's claims, so changes show without a refresh.
json get_user(App& app, const http::Request& req) {
  auto lease = app.admin.acquire();
  Signed s = signed_in(app, *lease, req);
  return load_user(*lease, s.user_id);
}

json update_user(App& app, const http::Request& req) {
  json body = parse_body(req);
  auto lease = app.admin.acquire();
  Signed s = signed_in(app, *lease, req);
  if (body.contains("data")) {
    if (!body["data"].is_object() || body["data"].dump().size() > kMaxMetadata)
      throw AuthError(422, "validation_failed", "User metadata must be an object of at most 16 KB");
    // `||` merges top-level keys only: `{"a":1,"b":2}` with `{"b":3}` becomes `{"a":1,"b":3}`. A
    // nested object is replaced whole, and a null is stored as a value, not taken as a removal.
    lease->exec(
        {"update auth.users set raw_user_meta_data = raw_user_meta_data || $2::jsonb, updated_at = now() "
         "where id = $1::uuid",
         {s.user_id, body["data"].dump()}});
  }
  if (body.contains("password")) {
    // A password that is not a string becomes "" and fails the length check below.
    std::string password = string_field(body, "password");
    check_password(password);
    lease->exec({"update auth.users set encrypted_password = $2, updated_at = now() where id = $1::uuid",
                 {s.user_id, crypto::password_hash(password)}});
  }
  return load_user(*lease, s.user_id);
}

// With sessions 1, 2 and 3 and a token from 1, `local` ends 1, `others` ends 2 and 3, and
// `global`, the default, ends all three.
void logout(App& app, const http::Request& req) {
  const std::string* scope_param = req.param("scope");
  std::string scope = scope_param ? *scope_param : "global";
  if (scope != "local" && scope != "global" && scope != "others")
    throw AuthError(400, "validation_failed", "Unsupported logout scope");
  auto lease = app.admin.acquire();
  Signed s = signed_in(app, *lease, req);
  if (scope == "local")
    lease->exec({"delete from auth.sessions where id = $1::uuid", {s.session_id}});
  else if (scope == "global")
    lease->exec({"delete from auth.sessions where user_id = $1::uuid", {s.user_id}});
  else
    lease->exec(
        {"delete from auth.sessions where user_id = $1::uuid and id <> $2::uuid", {s.user_id, s.session_id}});
}

// Runs a step of a request and turns its failure into the auth API's error answer.
template <class F>
http::Response answer(F&& step) {
  try {
    return step();
  } catch (const AuthError& e) {
    json body = {{"code", e.code}, {"message", e.what()}, {"msg", e.what()}};
    body.update(e.extra);
    return reply(e.status, body);
  } catch (const ApiError& e) {
    // A 401 raised elsewhere gets the code this API uses for a missing authorization; other codes
    // pass through.
    return reply(e.status, {{"code", e.status == 401 ? "no_authorization" : e.code}, {"message", e.what()}});
  } catch (const pg::Error& e) {
    // A value the database cannot take (a NUL, a malformed id) is the caller's mistake.
    if (e.sqlstate.rfind("22", 0) == 0)
      return reply(400, {{"code", "validation_failed"}, {"message", e.what()}});
    auto mapped = from_pg(e, false);
    // A mapped status below 500 is raised to 500, while one such as 503 is kept. The database's
    // own message is withheld from the client.
    return reply(mapped.status >= 500 ? mapped.status : 500,
                 {{"code", "unexpected_failure"}, {"message", "Database error"}});
  }
}

// Must list the same routes whose branches in `handle_auth` hash a password. A refresh grant is
// left out, as it uses only the fast token hash.
bool hashes_a_password(const http::Request& req, std::string_view path) {
  const std::string* grant = req.param("grant_type");
  return (path == "/signup" && req.method == "POST") || (path == "/user" && req.method == "PUT") ||
         (path == "/token" && req.method == "POST" && grant && *grant == "password");
}

}  // namespace

// False means the request was not taken and `respond` was not called, so the caller still has to
// answer it. True means the answer has been given or will come from the pool.
bool handle_auth_on_password_pool(App& app, const http::Request& req, std::string_view path,
                                  const http::Respond& respond) {
  if (!hashes_a_password(req, path)) return false;
  std::optional<http::Response> refusal;
  try {
    // The key is checked before anything is charged or queued. `/token` can only be the password
    // grant at this point, since `hashes_a_password` let it through.
    app.check_apikey(req);
    if (path == "/token") admit_sign_in(app, req);
  } catch (...) {
    // The bare `throw` works because the exception is still being handled here; `answer` catches
    // it again and builds the reply.
    refusal = answer([]() -> http::Response { throw; });  // the answer every other step gives
  }
  if (refusal) {
    respond(std::move(*refusal));
    return true;
  }
  // The job can run after this call has returned, so request, path and responder are copied; a
  // captured `string_view` could dangle. `app` is held by reference and must outlive the pool.
  auto job = [&app, req, path = std::string(path), respond] { respond(handle_auth(app, req, path)); };
  // When the pool declines the job, this function's own copy of `respond` is still usable for the
  // refusal.
  if (!app.passwords.post(std::move(job)))
    respond(reply(503, {{"code", "over_request_rate_limit"},
                        {"message", "Too many sign-ins at once; try again in a moment"}}));
  return true;
}

http::Response handle_auth(App& app, const http::Request& req, std::string_view path) {
  return answer([&] {
    app.check_apikey(req);
    if (path == "/signup" && req.method == "POST") return reply(200, sign_up(app, req));
    if (path == "/token" && req.method == "POST") {
      const std::string* grant = req.param("grant_type");
      if (grant && *grant == "password") return reply(200, sign_in(app, req));
      if (grant && *grant == "refresh_token") return reply(200, refresh(app, req));
      throw AuthError(400, "validation_failed", "unsupported grant_type");
    }
    if (path == "/user" && req.method == "GET") return reply(200, get_user(app, req));
    if (path == "/user" && req.method == "PUT") return reply(200, update_user(app, req));
    if (path == "/logout" && req.method == "POST") {
      logout(app, req);
      // A 204 has no body, so `reply` is bypassed and the version header has to be set by hand.
      http::Response res;
      res.status = 204;
      res.set("X-Supabase-Api-Version", "2024-01-01");
      return res;
    }
    if (path == "/settings" && req.method == "GET")
      return reply(
          200, {{"external", {{"email", true}}}, {"disable_signup", false}, {"mailer_autoconfirm", true}});
    // A known path with the wrong method ends here too, for example DELETE on `/user`.
    throw AuthError(404, "not_found", "Not found");
  });
}

}  // namespace tambry::cloud
