/*
 * Serves a small chat-completion API whose answers follow from the request and a switchable mode.
 * Each request enters through handle, which passes /_sim/ paths to control before looking at a
 * key, and otherwise works out the caller, copies the mode and applies its failures before routing
 * to models or chat. chat takes the reports from the prompt and lets triage_answer judge them;
 * that function keeps no state, so equal input gives equal text. mu_ guards mode_ and log_, the
 * only members that change after construction, and it is not held during a delay.
 */
#include "sim_ai.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "json_input.hpp"

namespace tambry::sim {

using nlohmann::json;

namespace {

http::Response openai_error(int status, const std::string& message, const std::string& type,
                            const std::string& code) {
  json body = {{"error", {{"message", message}, {"type", type}, {"code", code}}}};
  return http::Response::json(status, body.dump());
}

std::string lower(std::string s) {
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // bytes of non-ASCII text can be where char is signed.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A missing field and one that is not a string both read as empty, so a malformed report is judged
// as one with little text instead of throwing.
std::string text_of(const json& report, const char* field) {
  auto it = report.find(field);
  return it != report.end() && it->is_string() ? it->get<std::string>() : "";
}

bool has(const std::string& text, const char* what) {
  return text.find(what) != std::string::npos;
}

}  // namespace

// Judges reports in order against the titles seen so far. The first matching branch decides:
// repeated title, too little text, crash or data loss, then everything else. A short report titled
// "App crash" therefore lands in "info", not "clean".
std::string triage_answer(const json& user) {
  json findings = json::array();
  // Starts with the earlier reports and grows by each report of the batch once judged. If A is
  // "Login fails" and B is "login FAILS", B becomes a duplicate of A even with no earlier reports.
  std::vector<std::pair<std::string, std::string>> seen;  // lower-case title, id
  if (user.contains("earlierReports") && user["earlierReports"].is_array())
    for (const auto& r : user["earlierReports"])
      if (r.is_object()) seen.emplace_back(lower(text_of(r, "title")), text_of(r, "id"));
  if (!user.contains("reports") || !user["reports"].is_array()) return R"({"findings":[]})";
  for (const auto& r : user["reports"]) {
    if (!r.is_object()) continue;
    std::string id = text_of(r, "id"), title = text_of(r, "title");
    std::string body =
        text_of(r, "description") + " " + text_of(r, "reproductionSteps") + " " + text_of(r, "actualResult");
    std::string all = lower(title + " " + body);
    // Returns at once, so findings already made for other reports of the batch are lost too. The
    // markers are looked up in the title as sent, so their case matters, unlike the words searched
    // for in the lower-cased text.
    if (has(title, "[sim:garbage]")) return "Sorry, I cannot help with that.";
    json f = {{"cardId", id}, {"title", title}, {"duplicateCardId", ""}};
    auto twin =
        std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == lower(title); });
    // Untitled reports are never twins; without the title test, two of them would match each other
    // on the empty string.
    if (twin != seen.end() && !title.empty()) {
      f.update({{"targetStageId", "noise"},
                {"priority", "p3"},
                {"confidence", 0.9},
                {"reasons", {"It repeats an earlier report with the same title."}},
                {"duplicateCardId", twin->second}});
    } else if (body.find_first_not_of(' ') == std::string::npos || body.size() < 30) {
      // The length counts bytes and includes the two joining spaces. A 27-byte description alone
      // gives 29 and stops here, while 28 bytes give 30 and go on. The blank test catches longer
      // bodies made of spaces only.
      f.update({{"targetStageId", "info"},
                {"priority", "p3"},
                {"confidence", 0.7},
                {"reasons", {"The report has too few details to reproduce."}}});
    } else if (has(all, "crash") || has(all, "data loss")) {
      // "data loss" wins over "crash" when both appear, giving p0 instead of p1. Either word may
      // stand in the title alone, provided the body is long enough to get past the branch above.
      f.update({{"targetStageId", "clean"},
                {"priority", has(all, "data loss") ? "p0" : "p1"},
                {"confidence", 0.85},
                {"reasons", {"A clear failure with steps to reproduce.", "It crashes or loses data."}}});
    } else {
      f.update({{"targetStageId", "review"},
                {"priority", "p2"},
                {"confidence", 0.6},
                {"reasons", {"The report needs a person to judge it."}}});
    }
    // Comes after the branches so that it replaces whichever stage they chose; priority and
    // reasons stay as they were.
    if (has(title, "[sim:unknown-stage]")) f["targetStageId"] = "resolved";
    findings.push_back(f);
    if (has(title, "[sim:foreign-id]"))
      findings.push_back({{"cardId", "triage_not_in_batch"},
                          {"title", "Elsewhere"},
                          {"targetStageId", "clean"},
                          {"priority", "p1"},
                          {"confidence", 0.9},
                          {"reasons", {"Not sent."}}});
    seen.emplace_back(lower(title), id);
  }
  return json{{"findings", findings}}.dump();
}

SimAi::SimAi(std::string free_token, std::vector<std::string> models)
    : free_token_(std::move(free_token)), models_(std::move(models)) {}

// A switch set to true hits both callers, and a string hits only the caller it equals. False,
// null, numbers and other strings hit nobody, so a misspelt name leaves the switch off.
bool SimAi::applies(const json& sw, const std::string& caller) {
  return (sw.is_boolean() && sw.get<bool>()) || (sw.is_string() && sw.get<std::string>() == caller);
}

http::Response SimAi::handle(const http::Request& req) {
  if (req.path.rfind("/_sim/", 0) == 0) return control(req);
  const std::string* auth = req.header("authorization");
  // A missing header or another scheme leaves the key empty, which no caller matches. The free key
  // is compared first, so it counts as "free" even if it also has the form of a personal key. A
  // personal key containing "invalid" is refused, which lets a test provoke the 401.
  std::string key = auth && auth->rfind("Bearer ", 0) == 0 ? auth->substr(7) : "";
  std::string caller;
  if (!key.empty() && key == free_token_)
    caller = "free";
  else if (key.rfind("sk-", 0) == 0 && key.size() >= 20 && key.find("invalid") == std::string::npos)
    caller = "personal";
  Mode mode;
  {
    // The request works on this copy to its end. A mode change during its delay affects later
    // requests only, and control stays reachable while it sleeps.
    std::lock_guard lock(mu_);
    mode = mode_;
  }
  if (mode.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(mode.delay_ms));
  if (caller.empty())
    return openai_error(401, "Incorrect API key provided.", "invalid_request_error", "invalid_api_key");
  // The order decides when switches overlap: with outage "free" and quota true, the free caller
  // gets 503 and the personal one 429.
  if (applies(mode.outage, caller))
    return openai_error(503, "The server is overloaded or not ready yet.", "server_error",
                        "service_unavailable");
  if (applies(mode.quota, caller))
    return openai_error(429, "You exceeded your current quota, please check your plan and billing details.",
                        "insufficient_quota", "insufficient_quota");
  // The status stays 200, so a client notices the failure only when it parses the body.
  if (applies(mode.garbage, caller)) return http::Response::json(200, "<html>upstream error</html>");
  if (req.method == "GET" && req.path == "/v1/models") return models(caller, mode);
  if (req.method == "POST" && req.path == "/v1/chat/completions") return chat(req, caller, mode);
  return openai_error(404, "Unknown request URL.", "invalid_request_error", "unknown_url");
}

http::Response SimAi::models(const std::string& caller, const Mode& mode) {
  json data = json::array();
  for (const auto& m : models_)
    if (!mode.unavailable_models.count(m))
      data.push_back({{"id", m}, {"object", "model"}, {"owned_by", "sim"}});
  std::lock_guard lock(mu_);
  // Logged only here and in chat, after the checks in handle: requests refused for a bad key,
  // outage, quota or garbage leave no entry.
  log_.push_back({{"method", "GET"}, {"path", "/v1/models"}, {"caller", caller}});
  return http::Response::json(200, json{{"object", "list"}, {"data", data}}.dump());
}

http::Response SimAi::chat(const http::Request& req, const std::string& caller, const Mode& mode) {
  json body = parse_json(req.body);
  if (!body.is_object() || !body.contains("model") || !body["model"].is_string() ||
      !body.contains("messages") || !body["messages"].is_array())
    return openai_error(400, "The request needs a model and messages.", "invalid_request_error",
                        "invalid_request");
  std::string model = body["model"];
  // A model switched off and one never offered get the same 404, matching its absence from the
  // list that models returns.
  if (mode.unavailable_models.count(model) ||
      std::find(models_.begin(), models_.end(), model) == models_.end())
    return openai_error(404, "The model `" + model + "` does not exist or you do not have access to it.",
                        "invalid_request_error", "model_not_found");
  json user = json::object();
  for (const auto& m : body["messages"])
    if (m.is_object() && m.value("role", "") == "user" && m.contains("content") && m["content"].is_string())
      user = parse_json(m["content"].get<std::string>());
  json ids = json::array();
  if (user.is_object() && user.contains("reports") && user["reports"].is_array())
    for (const auto& r : user["reports"])
      if (r.is_object()) ids.push_back(text_of(r, "id"));
  std::string content = triage_answer(user.is_object() ? user : json::object());
  {
    std::lock_guard lock(mu_);
    log_.push_back({{"method", "POST"},
                    {"path", "/v1/chat/completions"},
                    {"caller", caller},
                    {"model", model},
                    {"ids", ids}});
  }
  // The id ends in the number of reports sent: three give chatcmpl-sim-3. The findings travel as a
  // string inside content, so a client parses twice.
  json answer = {{"id", "chatcmpl-sim-" + std::to_string(ids.size())},
                 {"object", "chat.completion"},
                 {"model", model},
                 {"choices",
                  {{{"index", 0},
                    {"message", {{"role", "assistant"}, {"content", content}}},
                    {"finish_reason", "stop"}}}}};
  return http::Response::json(200, answer.dump());
}

http::Response SimAi::control(const http::Request& req) {
  std::lock_guard lock(mu_);
  if (req.method == "POST" && req.path == "/_sim/reset") {
    mode_ = Mode{};
    log_ = json::array();
    return http::Response::json(200, "{}");
  }
  if (req.method == "POST" && req.path == "/_sim/mode") {
    json body = parse_json(req.body);
    if (!body.is_object()) return http::Response::json(400, R"({"error":"a JSON object"})");
    // Built from defaults, not from the current mode, so each post replaces all switches: sending
    // only delay_ms turns quota, outage and garbage off. The log is kept; reset clears both.
    Mode m;
    m.quota = body.value("quota", json(false));
    m.outage = body.value("outage", json(false));
    m.garbage = body.value("garbage", json(false));
    if (body.contains("unavailable_models") && body["unavailable_models"].is_array())
      for (const auto& name : body["unavailable_models"])
        if (name.is_string()) m.unavailable_models.insert(name.get<std::string>());
    // Clamped to 0 to 120000 ms: -5 becomes 0 and 200000 becomes 120000. A value that is not an
    // integer leaves the delay at 0.
    if (body.contains("delay_ms") && body["delay_ms"].is_number_integer())
      m.delay_ms = std::clamp(body["delay_ms"].get<int>(), 0, 120000);
    mode_ = m;
    return http::Response::json(200, "{}");
  }
  if (req.method == "GET" && req.path == "/_sim/requests")
    return http::Response::json(200, json{{"count", log_.size()}, {"requests", log_}}.dump());
  return http::Response::json(404, R"({"error":"unknown control"})");
}

}  // namespace tambry::sim
