/*
 * Takes each HTTP request from routing to its answer. Preflights, unknown routes and the health
 * check are answered at once, while other requests are posted to the work queue, where the bearer
 * token is checked, the body parsed and the route's handler run. Handlers return JSON or throw,
 * and the exceptions are turned into error answers in one place. Answers are built by one
 * function, so errors carry the same origin and cache headers as successes.
 */
#include "app.hpp"

#include <iostream>
#include <memory>
#include <regex>

#include "crypto.hpp"
#include "json_input.hpp"

namespace tambry::intake {

using nlohmann::json;

namespace {

// The user id is later cast to uuid in SQL, so a subject of another shape is refused at sign-in
// instead of failing in a query.
const std::regex kUuid("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");

}  // namespace

// Returns the token's subject as the user id. A null header means none was sent and gets its own
// code; an expired token is also told apart, while other failures share "auth_invalid".
std::string verify_bearer(const std::string* authorization, const std::string& secret, std::int64_t now) {
  const std::string again = "Sign in to Tambry again.";
  if (!authorization) throw ApiError(401, "Sign in to Tambry first.", "auth_required");
  std::string_view v = *authorization;
  // "Bearer " is seven characters, so a length of 7 or less leaves no token. Only these two
  // spellings of the scheme are accepted.
  if (v.size() <= 7 || (v.substr(0, 7) != "Bearer " && v.substr(0, 7) != "bearer "))
    throw ApiError(401, again, "auth_invalid");
  auto r = crypto::jwt_verify(v.substr(7), secret, now);
  if (!r.claims) throw ApiError(401, again, r.error == "expired" ? "auth_expired" : "auth_invalid");
  const json& claims = *r.claims;
  if (claims.value("role", "") != "authenticated" || !claims.contains("sub") || !claims["sub"].is_string() ||
      !std::regex_match(claims["sub"].get<std::string>(), kUuid))
    throw ApiError(401, again, "auth_invalid");
  return claims["sub"].get<std::string>();
}

json read_json_body(const std::string& text) {
  // A blank body reads as {}, so requests without one reach the handler, which then reports the
  // fields it misses.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return json::object();
  std::string why;
  json body = parse_json(text, &why);
  if (body.is_discarded())
    throw ApiError(400, "The request body is not usable JSON (" + why + ").", "bad_json");
  if (!body.is_object()) throw ApiError(400, "The request body must be a JSON object.", "bad_json");
  return body;
}

// A "*" anywhere in the list wins over an exact match. Without a match the answer carries no
// allow-origin header, and the browser keeps it from the calling page.
std::optional<std::string> allowed_origin(const std::vector<std::string>& allowed,
                                          const std::string* origin) {
  for (const auto& a : allowed)
    if (a == "*") return std::string("*");
  if (!origin) return std::nullopt;
  for (const auto& a : allowed)
    if (a == *origin) return *origin;
  return std::nullopt;
}

App::App(Services& services) : services_(services), router_(make_router()) {}

http::Response App::answer(int status, const json& body, const http::Request& req) const {
  http::Response res = http::Response::json(status, dump_text(body));
  if (auto origin = allowed_origin(services_.settings.allowed_origins, req.header("origin"))) {
    res.set("Access-Control-Allow-Origin", *origin);
    // The header then depends on who asked, so caches must not reuse the answer for another
    // origin.
    if (*origin != "*") res.set("Vary", "Origin");
  }
  res.set("Cache-Control", "no-store");
  return res;
}

http::Response App::error_response(const ApiError& e, const http::Request& req) const {
  return answer(e.status, e.body(), req);
}

http::Response App::too_large(const http::Request* req) const {
  ApiError e(413, "The request is too large.", "body_too_large");
  // Stands in when there is no request to read; having no origin header, it can only match "*".
  http::Request empty;
  return error_response(e, req ? *req : empty);
}

void App::handle(http::Request req, http::Respond respond) {
  bool path_known = false;
  if (req.method == "OPTIONS") {
    // Called with no method just to learn whether the path exists; an unknown path still gets a
    // 204, but without the allowed methods.
    router_.find("", req.path, &path_known);
    http::Response res = answer(204, json::object(), req);
    res.body.clear();
    if (path_known) {
      res.set("Access-Control-Allow-Methods", router_.methods_of(req.path) + ", OPTIONS");
      res.set("Access-Control-Allow-Headers", "authorization, content-type, x-client-info");
      res.set("Access-Control-Max-Age", "600");
    }
    return respond(std::move(res));
  }
  const Route* route = router_.find(req.method, req.path, &path_known);
  if (!route)
    return respond(path_known
                       ? error_response(ApiError(405, "Method not allowed.", "method_not_allowed"), req)
                       : error_response(ApiError(404, "Not found.", "not_found"), req));
  // Answered without the queue, so it responds even when the workers are all busy.
  if (route->path == "/health") return respond(answer(200, json{{"ok", true}}, req));
  // The job outlives this call, so the request moves into shared ownership, and `req` must not be
  // read after this. The job also holds `this` and a route pointer, so the App must outlive queued
  // work.
  auto shared = std::make_shared<http::Request>(std::move(req));
  bool queued = services_.work.post([this, route, shared, respond] { run(*route, *shared, respond); });
  if (!queued)
    respond(
        error_response(ApiError(503, "Tambry's server is busy. Try again in a moment.", "busy"), *shared));
}

void App::run(const Route& route, const http::Request& req, const http::Respond& respond) {
  // The specific handlers come before std::exception, which would otherwise catch ApiError too and
  // answer 500.
  try {
    Context ctx{services_.settings, services_.db, services_.boards, services_.keys,
                services_.work,     req,          json(),           ""};
    // The token is checked before the body is parsed, so a signed-out caller gets a 401 even when
    // the body is broken.
    if (route.options.signed_in)
      ctx.user_id =
          verify_bearer(req.header("authorization"), services_.settings.jwt_secret, crypto::unix_now());
    if (route.options.json_body) ctx.body = read_json_body(req.body);
    json out = route.handler(ctx);
    respond(answer(200, out, req));
  } catch (const ApiError& e) {
    respond(error_response(e, req));
  } catch (const pg::Error& e) {
    std::cerr << "intake: database error on " << req.path << ": " << e.sqlstate << std::endl;
    respond(error_response(ApiError(503, "Tambry's database is unavailable right now. Try again shortly.",
                                    "database_unavailable"),
                           req));
  } catch (const json::exception&) {
    // Handlers may read fields without checking each type; a mismatch thrown by the JSON library
    // ends here as a 400.
    respond(error_response(ApiError(400, "A field of the request has the wrong type.", "bad_request"), req));
  } catch (const std::exception& e) {
    std::cerr << "intake: internal error on " << req.path << std::endl;
    respond(error_response(ApiError(500, "Tambry's server failed to answer.", "internal"), req));
  }
}

}  // namespace tambry::intake
