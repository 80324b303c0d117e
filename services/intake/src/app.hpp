// The intake service's front door: CORS, the body limit, routing, the bearer check and the body
// reader, then the handler on the work pool (handlers wait on the database and on Discord and AI
// providers, which must not hold an I/O thread). Every failure is answered as ApiError's body.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "http.hpp"
#include "routes.hpp"

namespace tambry::intake {

// The caller's user id from an "authorization: Bearer <token>" header signed with `secret`;
// ApiError 401 when missing, malformed, badly signed, expired or not a signed-in user's.
std::string verify_bearer(const std::string* authorization, const std::string& secret, std::int64_t now);

// A request body as a JSON object ({} when blank); ApiError 400 otherwise.
nlohmann::json read_json_body(const std::string& text);

// The Access-Control-Allow-Origin value for a request's Origin, or nothing when not allowed.
std::optional<std::string> allowed_origin(const std::vector<std::string>& allowed, const std::string* origin);

class App {
 public:
  explicit App(Services& services);
  void handle(http::Request req, http::Respond respond);
  // The refusal of a body past the limit, in the service's own error shape.
  http::Response too_large(const http::Request* req) const;

 private:
  http::Response error_response(const ApiError& e, const http::Request& req) const;
  http::Response answer(int status, const nlohmann::json& body, const http::Request& req) const;
  void run(const Route& route, const http::Request& req, const http::Respond& respond);
  Services& services_;
  Router router_;
};

}  // namespace tambry::intake
