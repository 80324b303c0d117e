// The one error every endpoint answers with: a status outside 200-299 and the JSON body
// {error, code?, fallbackToRules?} the page reads. `error` is shown to the user as it is.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace tambry::intake {

struct ApiError : std::runtime_error {
  int status;
  std::string code;  // machine-readable, or empty
  bool fallback_to_rules = false;
  ApiError(int status_, const std::string& error, std::string code_ = "", bool fallback_to_rules_ = false)
      : std::runtime_error(error),
        status(status_),
        code(std::move(code_)),
        fallback_to_rules(fallback_to_rules_) {}
  nlohmann::json body() const;
};

// JSON text for an answer; bytes that are not UTF-8 become U+FFFD instead of failing the answer.
std::string dump_text(const nlohmann::json& value);

}  // namespace tambry::intake
