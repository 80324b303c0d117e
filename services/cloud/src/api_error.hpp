// The error every part of the stand-in answers with, shaped as PostgREST's
// {code, message, details, hint}, and the JSON text of answers.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "json_input.hpp"

namespace tambry::cloud {

struct ApiError : std::runtime_error {
  int status;
  std::string code;
  std::string details;
  std::string hint;
  ApiError(int status_, std::string code_, const std::string& message, std::string details_ = "",
           std::string hint_ = "")
      : std::runtime_error(message),
        status(status_),
        code(std::move(code_)),
        details(std::move(details_)),
        hint(std::move(hint_)) {}
  std::string body() const;
};

// JSON text for an answer; bytes that are not UTF-8 (from a decoded URL, say) become U+FFFD
// instead of failing the answer.
std::string dump_text(const nlohmann::json& j);

// A JSON text the database produced, parsed with the same depth limit as request bodies; throws
// ApiError 500 when it is not JSON or nests too deep.
nlohmann::json stored_json(std::string_view text);

}  // namespace tambry::cloud
