// The table of endpoints: method and exact path to a handler, with whether the caller must be
// signed in and whether the body is JSON. A handler returns the answer's JSON (status 200) or
// throws ApiError.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "context.hpp"

namespace tambry::intake {

using Handler = std::function<nlohmann::json(Context&)>;

struct RouteOptions {
  bool signed_in = true;  // a valid bearer token of the cloud project is required
  bool json_body = true;  // the body is parsed (depth-limited) into Context::body
};

struct Route {
  std::string method;
  std::string path;
  RouteOptions options;
  Handler handler;
};

class Router {
 public:
  void add(std::string method, std::string path, Handler handler, RouteOptions options = {});
  // The route for this method and path; nullptr when none. `path_known` says whether another
  // method has the path (405 rather than 404).
  const Route* find(std::string_view method, std::string_view path, bool* path_known = nullptr) const;
  // "GET, POST" for a path's methods, for preflight answers.
  std::string methods_of(std::string_view path) const;

 private:
  std::vector<Route> routes_;
};

}  // namespace tambry::intake
