// /api/ai-config (the personal OpenAI backup: status, save after verifying, disconnect) and
// /api/ai-triage (one batch of Raw Intake reports: the free provider first, then the personal
// backup; when neither answers, the page is told to use its own rules).
#include <iostream>

#include "ai_client.hpp"
#include "ai_keys.hpp"
#include "ai_triage.hpp"
#include "routes.hpp"

namespace tambry::intake {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxModelLength = 80;
constexpr std::size_t kMaxKeyLength = 400;

// Builds the answer from the hint and model only; the key itself never goes into it.
json status(const std::optional<StoredAiKey>& stored) {
  if (!stored) return {{"connected", false}, {"model", kDefaultModel}, {"keyHint", ""}};
  return {{"connected", true}, {"model", stored->model}, {"keyHint", stored->hint}};
}

// Printable ASCII without spaces: what model names and API keys are made of.
bool plain_token(const std::string& s) {
  // Unsigned, so bytes from 0x80 up compare as large values and are refused. An empty text passes,
  // and callers must handle that case themselves.
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7f) return false;
  return true;
}

// A missing or null field counts as empty, so callers treat "not sent" and "blank" alike; any
// other type that is not text is a 400.
std::string trimmed_field(const json& body, const char* field) {
  if (!body.contains(field) || body[field].is_null()) return "";
  if (!body[field].is_string())
    throw ApiError(400, std::string("`") + field + "` must be text.", "bad_request");
  std::string s = body[field];
  auto first = s.find_first_not_of(" \t\r\n"), last = s.find_last_not_of(" \t\r\n");
  // For "  gpt-5 " first is 2 and last is 6, so five characters are kept. A text of blanks only
  // has no first position and gives "".
  return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

AiClient openai(const Context& ctx, const std::string& key) {
  return AiClient(ctx.client(ctx.settings.openai_url, ctx.settings.ai_timeout), key);
}

// Saves only after the provider has accepted the key and a usable model was found. Each failure
// throws before the write, so the row stored earlier stays as it was.
json save_config(Context& ctx, const AiKeys& keys) {
  std::string model = trimmed_field(ctx.body, "model"), key = trimmed_field(ctx.body, "apiKey");
  if (model.empty()) model = kDefaultModel;
  if (model.size() > kMaxModelLength || !plain_token(model))
    throw ApiError(400, "Enter a GPT model name of at most 80 characters, without spaces.", "bad_model");
  if (key.size() > kMaxKeyLength || !plain_token(key))
    throw ApiError(400, "That does not look like an OpenAI API key.", "bad_key");
  if (key.empty()) {
    auto stored = keys.load(ctx.user_id);
    if (!stored) throw ApiError(400, "Paste your OpenAI API key.", "key_required");
    key = stored->key;
  }
  std::vector<std::string> available;
  try {
    available = openai(ctx, key).models();
  } catch (const AiFailure& e) {
    // Only a refused key or spent quota is something the user can act on here, so these get their
    // own status and code; the other kinds share one 502 that carries the reason.
    if (e.kind == AiFailure::Kind::invalid_key)
      throw ApiError(400, "OpenAI did not accept this API key. Check it and try again.",
                     "openai_key_invalid");
    if (e.kind == AiFailure::Kind::quota)
      throw ApiError(402, "This OpenAI API project has no quota left. Add credit in OpenAI API billing.",
                     "openai_quota");
    throw ApiError(502, std::string("Tambry could not verify the key with OpenAI: ") + e.what() + ".",
                   "openai_unavailable");
  }
  ModelChoice choice = choose_model(model, available);
  if (choice.model.empty())
    throw ApiError(400, "This OpenAI API project offers no GPT model Tambry can use.", "no_model");
  keys.save(ctx.user_id, key, choice.model);
  // The key is left empty because status() does not read it. The model reported is the one saved,
  // which may differ from the one asked for; `modelAdjusted` tells the page so.
  json out = status(StoredAiKey{"", key_hint(key), choice.model});
  out["modelAdjusted"] = choice.adjusted;
  return out;
}

struct Provider {
  std::string name;  // "free" or "openai", as the page reads it
  std::string base_url, key, model;
};

json triage(Context& ctx, const AiKeys& keys) {
  if (!ctx.body.contains("boardId") || !ctx.body["boardId"].is_string())
    throw ApiError(400, "`boardId` must be the board's id.", "bad_request");
  json board = ctx.boards.read_board(ctx.user_id, ctx.body["boardId"].get<std::string>());
  // Without `cardIds` the default is a JSON null, which batch_cards refuses as a 400 because it is
  // not a list.
  auto batch = batch_cards(board, ctx.body.value("cardIds", json()));
  std::string prompt = triage_prompt(board, batch);

  std::vector<Provider> providers;
  const Settings& s = ctx.settings;
  if (!s.free_ai_url.empty()) providers.push_back({"free", s.free_ai_url, s.free_ai_token, s.free_ai_model});
  std::string reasons;
  // Collects why each provider gave no answer, joined as "free AI: not set up; personal backup:
  // not connected", for the log and the final 503.
  auto note = [&reasons](const std::string& who, const std::string& why) {
    reasons += (reasons.empty() ? "" : "; ") + who + ": " + why;
  };
  if (s.free_ai_url.empty()) note("free AI", "not set up");
  auto stored = keys.load(ctx.user_id);
  if (stored)
    providers.push_back({"openai", s.openai_url, stored->key, stored->model});
  else
    note("personal backup", "not connected");
  // Tries providers in the order they were added and returns on the first usable answer. The
  // findings are checked inside the try, so an answer that arrives but cannot be read also moves
  // on to the next provider.
  for (const auto& p : providers) {
    try {
      AiClient client(ctx.client(p.base_url, s.ai_timeout), p.key);
      CheckedFindings checked =
          check_findings(client.complete_json(p.model, kTriageInstructions, prompt), board, batch);
      return {{"findings", checked.findings},
              {"provider", p.name},
              {"model", p.model},
              {"dropped", checked.dropped},
              {"requested", batch.size()}};
    } catch (const AiFailure& e) {
      // Spent quota on the personal project is reported as such, since its owner can fix it; on
      // the free provider it is just another noted reason.
      if (p.name == "openai" && e.kind == AiFailure::Kind::quota)
        throw ApiError(
            429,
            "Your OpenAI API project is out of quota. Add credit in OpenAI API billing, or try again "
            "later.",
            "openai_quota");
      note(p.name == "free" ? "free AI" : "personal backup", e.what());
    }
  }
  std::cerr << "intake: AI triage unavailable (" << reasons << ")" << std::endl;
  // The last argument sets `fallbackToRules` in the answer, the signal for the page to use its own
  // rules.
  throw ApiError(503, "AI triage is unavailable right now (" + reasons + ").", "ai_unavailable", true);
}

}  // namespace

void add_ai_routes(Router& router) {
  router.add("GET", "/api/ai-config",
             [](Context& ctx) { return status(AiKeys(ctx.db, ctx.keys).load(ctx.user_id)); });
  router.add("POST", "/api/ai-config",
             [](Context& ctx) { return save_config(ctx, AiKeys(ctx.db, ctx.keys)); });
  router.add("DELETE", "/api/ai-config", [](Context& ctx) {
    // Deleting when no row exists is not an error, so a repeated disconnect gives the same answer.
    AiKeys(ctx.db, ctx.keys).remove(ctx.user_id);
    return status(std::nullopt);
  });
  router.add("POST", "/api/ai-triage", [](Context& ctx) { return triage(ctx, AiKeys(ctx.db, ctx.keys)); });
}

}  // namespace tambry::intake
