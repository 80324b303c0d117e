// The pure half of AI triage: which reports a batch holds, the prompt sent to the provider, and
// the provider's findings checked as the outside input they are: only findings for cards of the
// batch and for the four stages a report may be moved to survive, every field bounded.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tambry::intake {

inline constexpr std::size_t kTriageBatchLimit = 25;

// The batch's cards from the board's Raw Intake, in the order asked; ApiError 400 for a bad id
// list (not 1 to 25 distinct texts) or ids no longer in Raw Intake.
std::vector<nlohmann::json> batch_cards(const nlohmann::json& board, const nlohmann::json& card_ids);

extern const char* const kTriageInstructions;

// The user message: the batch's reports with their text fields cut to bounded lengths, and the
// board's other cards (id and title) as the earlier reports a duplicate may repeat.
std::string triage_prompt(const nlohmann::json& board, const std::vector<nlohmann::json>& batch);

struct CheckedFindings {
  nlohmann::json findings = nlohmann::json::array();
  int dropped = 0;  // findings left out: unknown card, stage outside the four, repeated, without reasons
};
// Throws AiFailure(unreadable) when the text is not a JSON object with a `findings` list.
CheckedFindings check_findings(const std::string& content, const nlohmann::json& board,
                               const std::vector<nlohmann::json>& batch);

}  // namespace tambry::intake
