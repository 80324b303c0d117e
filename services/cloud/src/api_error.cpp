/*
 * Writes error answers as JSON text and parses JSON from the database, turning unusable text into
 * a 500.
 */
#include "api_error.hpp"

namespace tambry::cloud {

using nlohmann::json;

std::string ApiError::body() const {
  // Empty details and hint stay null, so clients find the same four keys in each error.
  json j = {{"code", code}, {"message", what()}, {"details", nullptr}, {"hint", nullptr}};
  if (!details.empty()) j["details"] = details;
  if (!hint.empty()) j["hint"] = hint;
  return dump_text(j);
}

std::string dump_text(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

json stored_json(std::string_view text) {
  std::string why;
  json value = parse_json(text, &why);
  if (value.is_discarded()) throw ApiError(500, "XX000", "The database answered with unusable JSON: " + why);
  return value;
}

}  // namespace tambry::cloud
