/*
 * Drives the simulated AI service in process, with no network. One test feeds report batches
 * straight to triage_answer and checks the findings; the other sends hand-built requests through
 * SimAi::handle, where a mode set by one request changes the answers to later ones, so the order
 * of calls matters.
 */
#include <gtest/gtest.h>

#include "sim_ai.hpp"

using namespace tambry;
using nlohmann::json;

namespace {

// SimAi is constructed with this token and logs its caller as "free"; the other key is never
// registered, yet the personal quota switch applies to it.
const std::string kFree = "free-token";
const std::string kPersonal = "sk-personal-0123456789";

// An empty key leaves out the authorization header, and a null body leaves the request body empty.
http::Request call(const std::string& method, const std::string& path, const std::string& key,
                   json body = nullptr) {
  http::Request r;
  r.method = method;
  r.path = path;
  if (!key.empty()) r.headers.emplace_back("authorization", "Bearer " + key);
  if (!body.is_null()) r.body = body.dump();
  return r;
}

// The user payload is dumped to a string inside the message, so the simulator has to parse JSON
// within JSON to find the reports.
json chat(const std::string& model, const json& user) {
  return {{"model", model}, {"messages", {{{"role", "user"}, {"content", user.dump()}}}}};
}

}  // namespace

TEST(SimAiFindings, FollowTheReportText) {
  // Four reports give five findings: "a" has a full description, "b" has none, "c" matches the
  // earlier title despite its case, and the markers in "d" produce an unexpected stage plus an
  // extra finding for a card outside the batch.
  json user = {
      {"reports",
       {{{"id", "a"},
         {"title", "Login fails"},
         {"description", "It crashes when I press the login button twice."}},
        {{"id", "b"}, {"title", "Broken"}},
        {{"id", "c"}, {"title", "old title"}, {"description", "Same as before, in more words than thirty."}},
        {{"id", "d"},
         {"title", "Odd [sim:unknown-stage] [sim:foreign-id]"},
         {"description", "Something looks a little different from yesterday."}}}},
      {"earlierReports", {{{"id", "e1"}, {"title", "Old Title"}}}}};
  json findings = json::parse(sim::triage_answer(user))["findings"];
  ASSERT_EQ(findings.size(), 5u);
  EXPECT_EQ(findings[0]["targetStageId"], "clean");
  EXPECT_EQ(findings[1]["targetStageId"], "info");
  EXPECT_EQ(findings[2]["targetStageId"], "noise");
  EXPECT_EQ(findings[2]["duplicateCardId"], "e1");
  EXPECT_EQ(findings[3]["targetStageId"], "resolved");
  EXPECT_EQ(findings[4]["cardId"], "triage_not_in_batch");
  // The same input must give the same text each time.
  EXPECT_EQ(sim::triage_answer(user), sim::triage_answer(user));
  EXPECT_ANY_THROW(
      json::parse(sim::triage_answer({{"reports", {{{"id", "x"}, {"title", "[sim:garbage]"}}}}})));
}

TEST(SimAiSwitches, AnswerInOpenAisErrorShapesForWhomTheyApply) {
  sim::SimAi ai(kFree, {"gpt-5-mini", "llama"});
  json user = {{"reports", {{{"id", "a"}, {"title", "T"}}}}};
  http::Request set_mode =
      call("POST", "/_sim/mode", "", {{"quota", "personal"}, {"unavailable_models", {"llama"}}});
  ASSERT_EQ(ai.handle(set_mode).status, 200);
  struct Case {
    const char* name;
    http::Request request;
    int status;
    const char* code;
  } cases[] = {
      {"no key", call("GET", "/v1/models", ""), 401, "invalid_api_key"},
      {"bad key", call("GET", "/v1/models", "sk-invalid-000000000000"), 401, "invalid_api_key"},
      {"personal out of quota", call("POST", "/v1/chat/completions", kPersonal, chat("gpt-5-mini", user)),
       429, "insufficient_quota"},
      {"unavailable model", call("POST", "/v1/chat/completions", kFree, chat("llama", user)), 404,
       "model_not_found"},
      {"free still answers", call("POST", "/v1/chat/completions", kFree, chat("gpt-5-mini", user)), 200, ""},
  };
  for (auto& c : cases) {
    auto res = ai.handle(c.request);
    EXPECT_EQ(res.status, c.status) << c.name;
    // An empty code marks a case that expects success, so there is no error object to look into.
    if (*c.code) {
      EXPECT_EQ(json::parse(res.body)["error"]["code"], c.code) << c.name;
    }
  }
  json models = json::parse(ai.handle(call("GET", "/v1/models", kFree)).body);
  // Two models were configured and llama was made unavailable, which leaves one.
  EXPECT_EQ(models["data"].size(), 1u);
  json log = json::parse(ai.handle(call("GET", "/_sim/requests", "")).body);
  EXPECT_EQ(log["requests"][0]["caller"], "free");
  EXPECT_EQ(log["requests"][0]["ids"], json({"a"}));
  // Comes last because the outage turns even the free key's requests into 503.
  ai.handle(call("POST", "/_sim/mode", "", {{"outage", true}}));
  EXPECT_EQ(ai.handle(call("GET", "/v1/models", kFree)).status, 503);
}
