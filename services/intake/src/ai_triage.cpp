/*
 * Prepares a batch of reports for a model and filters what the model sends back. The asked ids are
 * first resolved to cards of the board's "raw" stage, those cards and the titles of the others
 * become the prompt, and the answer is then matched against the same board and batch. The board
 * and batch passed to the last step must therefore be those the prompt was built from. Nothing is
 * kept between calls, and malformed parts of the board are skipped instead of failing the request.
 */
#include "ai_triage.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "ai_client.hpp"
#include "api_error.hpp"
#include "json_input.hpp"

namespace tambry::intake {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxEarlierReports = 400;
constexpr std::size_t kMaxReasons = 4;
constexpr std::size_t kMaxReasonLength = 400;

const char* const kStages[] = {"review", "info", "clean", "noise"};
// The empty text is a valid priority meaning none, and also what an unknown value is replaced
// with.
const char* const kPriorities[] = {"", "p0", "p1", "p2", "p3"};
// What the provider reads of a report, and how much of each.
const std::pair<const char*, std::size_t> kReportFields[] = {
    {"title", 160},         {"description", 2000}, {"reproductionSteps", 1500}, {"expectedResult", 600},
    {"actualResult", 1500}, {"version", 80},       {"environment", 140},
};

// At most `limit` bytes, never ending inside a UTF-8 sequence.
std::string cut(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // `text[end]` is the first byte left out. If it is a continuation byte, the cut would split a
  // character, so it moves back to that character's start: "aé" is three bytes, and a limit of 2
  // moves from 2 to 1 and keeps "a".
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// A missing field and one that is not text both read as "", so callers need no type checks of
// their own.
std::string text(const json& record, const char* field) {
  auto it = record.find(field);
  return it != record.end() && it->is_string() ? it->get<std::string>() : "";
}

// Visits cards in a fixed order, lists first, then triage, then suggestions. Containers of the
// wrong shape and cards without a text id are passed over, so a visitor can rely on the id being
// there.
template <class F>
void each_card(const json& board, F&& visit) {
  for (const char* collection : {"lists", "triage", "suggestions"}) {
    auto c = board.find(collection);
    if (c == board.end() || !c->is_array()) continue;
    for (const auto& container : *c) {
      if (!container.is_object() || !container.contains("cards") || !container["cards"].is_array()) continue;
      for (const auto& card : container["cards"])
        if (card.is_object() && card.contains("id") && card["id"].is_string()) visit(card);
    }
  }
}

}  // namespace

// The field names and allowed values here must match what check_findings reads and accepts; a
// stage named differently would have its findings dropped.
const char* const kTriageInstructions =
    "You triage bug reports. The user message is JSON: `reports` to classify and `earlierReports` they may "
    "repeat. Answer with a JSON object {\"findings\": [...]} holding one finding per report: cardId (the "
    "report's "
    "id), targetStageId (\"review\", \"info\" for missing details, \"clean\" for a clear reproducible bug, "
    "or "
    "\"noise\" for a duplicate or not a bug), priority (\"p0\" to \"p3\" or \"\"), confidence (0 to 1), "
    "reasons "
    "(short texts), and duplicateCardId (the earlier report's id for \"noise\", else \"\").";

std::vector<json> batch_cards(const json& board, const json& card_ids) {
  if (!card_ids.is_array() || card_ids.empty() || card_ids.size() > kTriageBatchLimit)
    throw ApiError(400, "Send 1 to 25 Raw Intake card ids at a time.", "bad_card_ids");
  std::set<std::string> asked;
  // `insert` reports false for an id already present, so a repeated id is refused here and the
  // batch cannot hold the same card twice.
  for (const auto& id : card_ids)
    if (!id.is_string() || id.get<std::string>().empty() || !asked.insert(id.get<std::string>()).second)
      throw ApiError(400, "Card ids must be distinct, non-empty texts.", "bad_card_ids");
  // Holds pointers into `board`, which stays unchanged while they are used; the cards are copied
  // only when picked. If two raw cards share an id, emplace keeps the first.
  std::map<std::string, const json*> raw;
  if (board.contains("triage") && board["triage"].is_array())
    for (const auto& stage : board["triage"])
      if (stage.is_object() && text(stage, "id") == "raw" && stage.contains("cards") &&
          stage["cards"].is_array())
        for (const auto& card : stage["cards"])
          if (card.is_object()) raw.emplace(text(card, "id"), &card);
  std::vector<json> out;
  std::size_t missing = 0;
  for (const auto& id : card_ids) {
    auto it = raw.find(id.get<std::string>());
    if (it == raw.end())
      ++missing;
    else
      out.push_back(*it->second);
  }
  // One missing card refuses the whole batch, so the result holds a card for each id asked, in the
  // same order.
  if (missing)
    throw ApiError(409,
                   std::to_string(missing) + (missing == 1 ? " report is" : " reports are") +
                       " no longer in Raw Intake of the synced board. Wait for Synced and try again.",
                   "cards_not_in_raw_intake");
  return out;
}

std::string triage_prompt(const json& board, const std::vector<json>& batch) {
  json reports = json::array();
  std::set<std::string> in_batch;
  for (const auto& card : batch) {
    json r = {{"id", text(card, "id")}};
    for (const auto& [field, limit] : kReportFields) {
      std::string value = cut(text(card, field), limit);
      if (!value.empty()) r[field] = value;
    }
    reports.push_back(r);
    in_batch.insert(text(card, "id"));
  }
  json earlier = json::array();
  each_card(board, [&](const json& card) {
    // Batch cards are left out so that a report is not offered as its own earlier duplicate. Past
    // 400 entries the rest are ignored, which favours cards from the lists.
    if (earlier.size() < kMaxEarlierReports && !in_batch.count(text(card, "id")))
      earlier.push_back({{"id", text(card, "id")}, {"title", cut(text(card, "title"), 160)}});
  });
  return dump_text(json{{"reports", reports}, {"earlierReports", earlier}});
}

CheckedFindings check_findings(const std::string& content, const json& board,
                               const std::vector<json>& batch) {
  json answer = parse_json(content);
  if (!answer.is_object() || !answer.contains("findings") || !answer["findings"].is_array())
    throw AiFailure(AiFailure::Kind::unreadable, "the provider's findings could not be read");
  std::map<std::string, std::string> titles;  // every card of the board, for duplicate claims
  each_card(board, [&](const json& card) { titles.emplace(text(card, "id"), text(card, "title")); });
  std::set<std::string> batch_ids, done;
  for (const auto& card : batch) batch_ids.insert(text(card, "id"));

  CheckedFindings out;
  for (const auto& f : answer["findings"]) {
    std::string id = f.is_object() ? text(f, "cardId") : "";
    std::string stage = f.is_object() ? text(f, "targetStageId") : "";
    json reasons = json::array();
    if (f.is_object() && f.contains("reasons") && f["reasons"].is_array())
      for (const auto& r : f["reasons"])
        if (r.is_string() && !r.get<std::string>().empty() && reasons.size() < kMaxReasons)
          reasons.push_back(cut(r.get<std::string>(), kMaxReasonLength));
    bool known_stage = std::find(std::begin(kStages), std::end(kStages), stage) != std::end(kStages);
    // An entry that is not an object has an empty stage and is dropped here, so the code below can
    // read `f` as an object. Ids enter `done` only once accepted: a bad finding does not block a
    // later good one for the same card, but a second good one is dropped.
    if (!batch_ids.count(id) || done.count(id) || !known_stage || reasons.empty()) {
      ++out.dropped;
      continue;
    }
    done.insert(id);
    std::string priority = text(f, "priority");
    if (std::find(std::begin(kPriorities), std::end(kPriorities), priority) == std::end(kPriorities))
      priority = "";
    // A missing or non-numeric confidence counts as 0.5; numbers are then clamped, so 1.7 becomes
    // 1 and -0.2 becomes 0.
    double confidence =
        f.contains("confidence") && f["confidence"].is_number() ? f["confidence"].get<double>() : 0.5;
    if (!(confidence >= 0)) confidence = 0;  // NaN too
    confidence = std::min(confidence, 1.0);
    std::string duplicate = text(f, "duplicateCardId");
    // A claim survives only if it names another card of the board, which may be one of the same
    // batch. Otherwise it is cleared, and the finding itself is kept.
    if (duplicate == id || !titles.count(duplicate)) duplicate = "";
    std::string title = titles[id];
    out.findings.push_back({{"cardId", id},
                            {"title", title.empty() ? "Untitled report" : title},
                            {"targetStageId", stage},
                            {"priority", priority},
                            {"confidence", confidence},
                            {"reasons", reasons},
                            {"duplicateCardId", duplicate},
                            {"duplicateTitle", duplicate.empty() ? "" : titles[duplicate]}});
  }
  return out;
}

}  // namespace tambry::intake
