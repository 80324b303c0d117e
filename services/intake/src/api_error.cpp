/*
 * Turns an error into its JSON answer, leaving out optional fields that are unset, and writes JSON
 * as compact text.
 */
#include "api_error.hpp"

namespace tambry::intake {

nlohmann::json ApiError::body() const {
  nlohmann::json out = {{"error", what()}};
  if (!code.empty()) out["code"] = code;
  if (fallback_to_rules) out["fallbackToRules"] = true;
  return out;
}

std::string dump_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tambry::intake
