// An OpenAI-compatible provider (the free one or the owner's own OpenAI project): its models list
// and JSON-mode chat completions. Every way a call can fail becomes one AiFailure with a reason
// fit to show, and a kind the caller decides on (quota is the owner's to fix; the rest mean "try
// the next provider").
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "http_client.hpp"

namespace tambry::intake {

struct AiFailure : std::runtime_error {
  enum class Kind { unavailable, quota, invalid_key, model_missing, unreadable };
  Kind kind;
  AiFailure(Kind kind_, const std::string& why) : std::runtime_error(why), kind(kind_) {}
};

class AiClient {
 public:
  AiClient(http::HttpClient http, std::string key);
  std::vector<std::string> models() const;
  // The assistant's message text for a system and a user message, asking for a JSON object.
  std::string complete_json(const std::string& model, const std::string& system,
                            const std::string& user) const;

 private:
  http::ClientResponse call(std::string_view method, std::string_view path, std::string_view body) const;
  http::HttpClient http_;
  std::string key_;
};

// The model to use: `requested` when offered, else the best of a fixed preference list, else any
// "gpt-" model; empty when there is none.
struct ModelChoice {
  std::string model;
  bool adjusted = false;
};
ModelChoice choose_model(const std::string& requested, const std::vector<std::string>& available);

}  // namespace tambry::intake
