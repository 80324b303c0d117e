/*
 * Sends requests to a chat-completions provider and turns each outcome into a plain value or an
 * AiFailure. Both public calls go through one private request function, which throws on transport
 * errors and on statuses outside 200-299, so the code after it only has to check the shape of a
 * successful body. Choosing a model is a separate pure function over the listed ids.
 */
#include "ai_client.hpp"

#include <algorithm>

#include "json_input.hpp"

namespace tambry::intake {

using nlohmann::json;

namespace {

const char* kPreferred[] = {"gpt-5-mini", "gpt-5", "gpt-4.1-mini", "gpt-4o-mini", "gpt-4.1", "gpt-4o"};

// Prefers `code` to `type` and skips one that is empty or not text, so {"code": null, "type":
// "insufficient_quota"} gives "insufficient_quota". A body that did not parse gives an empty text,
// which matches none of the codes call() tests.
std::string error_code(const json& body) {
  if (!body.is_object() || !body.contains("error") || !body["error"].is_object()) return "";
  const json& e = body["error"];
  for (const char* field : {"code", "type"})
    if (e.contains(field) && e[field].is_string() && !e[field].get<std::string>().empty()) return e[field];
  return "";
}

}  // namespace

AiClient::AiClient(http::HttpClient http, std::string key) : http_(std::move(http)), key_(std::move(key)) {}

http::ClientResponse AiClient::call(std::string_view method, std::string_view path,
                                    std::string_view body) const {
  http::ClientResponse r;
  try {
    r = http_.send_json(method, path, {{"Authorization", "Bearer " + key_}}, body);
  } catch (const http::ClientError& e) {
    throw AiFailure(AiFailure::Kind::unavailable, e.what());
  }
  if (r.status >= 200 && r.status < 300) return r;
  std::string code = error_code(parse_json(r.body));
  std::string status = std::to_string(r.status);
  // The order decides the kind: a 401 is an invalid key whatever its code says, while quota is
  // recognised by its code alone, so a 429 without that code ends as unavailable.
  if (r.status == 401 || code == "invalid_api_key")
    throw AiFailure(AiFailure::Kind::invalid_key, "the provider refused the key (" + status + ")");
  if (code == "insufficient_quota")
    throw AiFailure(AiFailure::Kind::quota, "the provider's quota is used up (" + status + ")");
  if (r.status == 404 && code == "model_not_found")
    throw AiFailure(AiFailure::Kind::model_missing, "the model is not available (" + status + ")");
  throw AiFailure(AiFailure::Kind::unavailable, "the provider answered " + status);
}

std::vector<std::string> AiClient::models() const {
  auto r = call("GET", "/models", {});
  json body = parse_json(r.body);
  if (!body.is_object() || !body.contains("data") || !body["data"].is_array())
    throw AiFailure(AiFailure::Kind::unreadable,
                    "the provider's models list could not be read (" + std::to_string(r.status) + ")");
  std::vector<std::string> out;
  for (const auto& m : body["data"])
    if (m.is_object() && m.contains("id") && m["id"].is_string()) out.push_back(m["id"]);
  return out;
}

std::string AiClient::complete_json(const std::string& model, const std::string& system,
                                    const std::string& user) const {
  json request = {
      {"model", model},
      {"messages", {{{"role", "system"}, {"content", system}}, {{"role", "user"}, {"content", user}}}},
      {"response_format", {{"type", "json_object"}}}};
  // A strict dump throws on text that is not UTF-8; the replace handler writes U+FFFD instead, so
  // one bad byte does not stop the request.
  auto r = call("POST", "/chat/completions", request.dump(-1, ' ', false, json::error_handler_t::replace));
  json body = parse_json(r.body);
  // Points into `body`, so the text is copied out on return. Null covers every missing or mistyped
  // step on the way to it.
  const json* content = nullptr;
  if (body.is_object() && body.contains("choices") && body["choices"].is_array() &&
      !body["choices"].empty()) {
    const json& first = body["choices"][0];
    if (first.is_object() && first.contains("message") && first["message"].is_object() &&
        first["message"].contains("content") && first["message"]["content"].is_string())
      content = &first["message"]["content"];
  }
  if (!content)
    throw AiFailure(AiFailure::Kind::unreadable,
                    "the provider's answer could not be read (" + std::to_string(r.status) + ")");
  return content->get<std::string>();
}

ModelChoice choose_model(const std::string& requested, const std::vector<std::string>& available) {
  auto offered = [&](const std::string& m) {
    return std::find(available.begin(), available.end(), m) != available.end();
  };
  if (offered(requested)) return {requested, false};
  for (const char* m : kPreferred)
    if (offered(m)) return {m, true};
  // Last resort, in the provider's own order: {"other-1", "gpt-x"} gives "gpt-x" with `adjusted`
  // true.
  for (const auto& m : available)
    if (m.rfind("gpt-", 0) == 0) return {m, true};
  return {"", true};
}

}  // namespace tambry::intake
