// A simulated AI provider speaking the OpenAI-compatible subset the intake service uses, for
// development and tests: GET /v1/models and POST /v1/chat/completions, with findings computed
// deterministically from the report text it is sent. Switches under /_sim/ make it answer as a
// provider out of quota, down, without a model, slow or with unreadable answers, and it keeps a
// log of the requests it served.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "http.hpp"

namespace tambry::sim {

// The findings a triage prompt gets: its user message holds {reports:[...], earlierReports:[...]}.
// Titles carry test markers: "[sim:unknown-stage]" gives a stage outside the four, "[sim:foreign-id]"
// adds a finding for a card that was not sent, "[sim:garbage]" makes the whole answer unreadable.
// Returns the assistant's message text.
std::string triage_answer(const nlohmann::json& user_message);

class SimAi {
 public:
  // `free_token` is the free provider's key; personal keys are "sk-" and 20 or more characters.
  SimAi(std::string free_token, std::vector<std::string> models);
  // Answers at once, or after the set delay (on the caller's own thread: a test server runs
  // several).
  http::Response handle(const http::Request& req);

 private:
  struct Mode {
    nlohmann::json quota, outage, garbage;  // false, true, or "free" / "personal": who meets it
    std::set<std::string> unavailable_models;
    int delay_ms = 0;
  };
  static bool applies(const nlohmann::json& sw, const std::string& caller);
  http::Response control(const http::Request& req);
  http::Response models(const std::string& caller, const Mode& mode);
  http::Response chat(const http::Request& req, const std::string& caller, const Mode& mode);

  std::string free_token_;
  std::vector<std::string> models_;
  std::mutex mu_;
  Mode mode_;
  nlohmann::json log_ = nlohmann::json::array();
};

}  // namespace tambry::sim
