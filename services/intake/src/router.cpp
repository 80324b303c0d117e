/*
 * Keeps routes in the order added and scans them one by one; if two share method and path, the
 * first added wins. The pointer find returns points into the vector, so a later add can invalidate
 * it.
 */
#include "router.hpp"

namespace tambry::intake {

void Router::add(std::string method, std::string path, Handler handler, RouteOptions options) {
  routes_.push_back({std::move(method), std::move(path), options, std::move(handler)});
}

const Route* Router::find(std::string_view method, std::string_view path, bool* path_known) const {
  if (path_known) *path_known = false;
  for (const auto& r : routes_) {
    if (r.path != path) continue;
    if (path_known) *path_known = true;
    // No match here keeps the scan going, as a later entry may pair the path with this method.
    if (r.method == method) return &r;
  }
  return nullptr;
}

std::string Router::methods_of(std::string_view path) const {
  std::string out;
  for (const auto& r : routes_)
    if (r.path == path) out += (out.empty() ? "" : ", ") + r.method;
  return out;
}

}  // namespace tambry::intake
