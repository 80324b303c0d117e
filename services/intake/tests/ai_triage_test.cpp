/*
 * Checks the triage steps around a model call with fixed data: picking the batch, building the
 * prompt, checking the answer and choosing a model. Most cases share one fixture board, whose card
 * ids r1 to r30, old and task recur in the expected counts. The answer checks pass hand-written or
 * mutated text as the model's reply and expect either cleaned findings or an AiFailure.
 */
#include <gtest/gtest.h>

#include "ai_client.hpp"
#include "ai_triage.hpp"
#include "api_error.hpp"

using namespace tambry::intake;
using nlohmann::json;

namespace {

// Thirty raw reports leave room to test the limit of 25; the clean stage and the list each hold
// one card that is not raw intake.
json board() {
  json raw = json::array();
  for (int i = 1; i <= 30; ++i)
    raw.push_back({{"id", "r" + std::to_string(i)}, {"title", "Report " + std::to_string(i)}});
  return {{"id", "board_1"},
          {"lists", {{{"id", "l"}, {"cards", {{{"id", "task"}, {"title", "A task"}}}}}}},
          {"triage",
           {{{"id", "raw"}, {"cards", raw}},
            {{"id", "clean"}, {"cards", {{{"id", "old"}, {"title", "Old crash"}}}}}}}};
}

std::vector<json> batch_of(std::initializer_list<const char*> ids) {
  json list = json::array();
  for (auto id : ids) list.push_back(id);
  return batch_cards(board(), list);
}

}  // namespace

TEST(BatchCards, TakesOneToTwentyFiveDistinctRawIntakeIds) {
  auto batch = batch_of({"r3", "r1"});
  ASSERT_EQ(batch.size(), 2u);
  // The batch follows the order of the request, not of the board, where r1 comes first.
  EXPECT_EQ(batch[0]["id"], "r3");
  json ids25 = json::array(), ids26 = json::array();
  for (int i = 1; i <= 26; ++i) (i <= 25 ? ids25 : ids26).push_back("r" + std::to_string(i));
  EXPECT_EQ(batch_cards(board(), ids25).size(), 25u);
  // After the loop ids26 holds just r26; putting the other 25 in front makes 26 distinct existing
  // ids, so only the size can be at fault.
  ids26.insert(ids26.begin(), ids25.begin(), ids25.end());

  // A malformed list gives 400; a well-formed one naming a card outside the raw stage gives 409,
  // even when another id in it is good.
  struct Case {
    const char* name;
    json ids;
    int status;
  } cases[] = {
      {"none", json::array(), 400},    {"26 ids", ids26, 400},           {"not a list", "r1", 400},
      {"repeated", {"r1", "r1"}, 400}, {"not text", {1}, 400},           {"empty id", {""}, 400},
      {"not raw", {"old"}, 409},       {"unknown", {"r1", "nope"}, 409},
  };
  for (const auto& c : cases) {
    try {
      batch_cards(board(), c.ids);
      ADD_FAILURE() << c.name;
    } catch (const ApiError& e) {
      EXPECT_EQ(e.status, c.status) << c.name;
    }
  }
}

TEST(TriagePrompt, SendsBoundedReportsAndTheOtherCardsAsEarlierReports) {
  json b = board();
  // 5,002 bytes in all; the two-byte character at the end lies past the 2,000 kept.
  b["triage"][0]["cards"][0]["description"] = std::string(5000, 'd') + "\xC3\xA9";
  json prompt = json::parse(triage_prompt(b, batch_cards(b, {"r1"})));
  ASSERT_EQ(prompt["reports"].size(), 1u);
  EXPECT_EQ(prompt["reports"][0]["description"].get<std::string>().size(), 2000u);
  std::vector<std::string> earlier;
  for (const auto& e : prompt["earlierReports"]) earlier.push_back(e["id"]);
  EXPECT_EQ(earlier.size(), 31u);  // 29 other raw reports, the clean one and the task
  EXPECT_EQ(std::count(earlier.begin(), earlier.end(), "r1"), 0);
}

TEST(CheckFindings, KeepsOnlyFindingsForTheBatchAndTheFourStages) {
  auto batch = batch_of({"r1", "r2", "r3"});
  json findings = json::array({
      {{"cardId", "r1"},
       {"targetStageId", "noise"},
       {"priority", "p9"},
       {"confidence", 7},
       {"reasons", {"Same as the old one."}},
       {"duplicateCardId", "old"},
       {"title", "Forged"}},
      {{"cardId", "r2"},
       {"targetStageId", "clean"},
       {"confidence", -1},
       {"reasons", {"Clear."}},
       {"duplicateCardId", "r2"}},
      {{"cardId", "r2"}, {"targetStageId", "info"}, {"reasons", {"Again."}}},       // repeated
      {{"cardId", "r3"}, {"targetStageId", "resolved"}, {"reasons", {"Done."}}},    // not a triage target
      {{"cardId", "r3"}, {"targetStageId", "review"}, {"reasons", json::array()}},  // no reason
      {{"cardId", "old"}, {"targetStageId", "review"}, {"reasons", {"Not asked."}}},
      {{"cardId", "r9"}, {"targetStageId", "review"}, {"reasons", {"Not in the batch."}}},
      "not an object",
  });
  auto checked = check_findings(json{{"findings", findings}}.dump(), board(), batch);
  // Eight entries go in and two stay. A bad field in a kept finding is repaired and does not drop
  // it: the title comes from the board, p9 becomes empty, 7 is clamped to 1 and -1 to 0, and a
  // card named as its own duplicate loses the link.
  EXPECT_EQ(checked.dropped, 6);
  ASSERT_EQ(checked.findings.size(), 2u);
  const json& first = checked.findings[0];
  EXPECT_EQ(first["title"], "Report 1");
  EXPECT_EQ(first["priority"], "");
  EXPECT_EQ(first["confidence"], 1.0);
  EXPECT_EQ(first["duplicateCardId"], "old");
  EXPECT_EQ(first["duplicateTitle"], "Old crash");
  EXPECT_EQ(checked.findings[1]["confidence"], 0.0);
  EXPECT_EQ(checked.findings[1]["duplicateCardId"], "");

  // Not JSON, a list at the top, findings that are no list, and empty text: an answer unreadable
  // as a whole throws instead of counting as dropped entries.
  for (const char* unreadable : {"Sorry, I cannot help.", "[]", R"({"findings":{}})", ""})
    EXPECT_THROW(check_findings(unreadable, board(), batch), AiFailure) << unreadable;
}

TEST(ChooseModel, KeepsAnOfferedModelElseFallsBackInPreferenceOrder) {
  // In the second case gpt-4o-mini wins although listed after gpt-4o, so the order offered does
  // not decide. With nothing suitable the model is empty and adjusted is still true.
  struct Case {
    const char* requested;
    std::vector<std::string> available;
    const char* model;
    bool adjusted;
  } cases[] = {
      {"gpt-4o", {"gpt-4o", "gpt-5-mini"}, "gpt-4o", false},
      {"gpt-9", {"gpt-4o", "gpt-4o-mini"}, "gpt-4o-mini", true},
      {"gpt-9", {"whisper-1", "gpt-3.5-turbo"}, "gpt-3.5-turbo", true},
      {"gpt-9", {"whisper-1"}, "", true},
  };
  for (const auto& c : cases) {
    auto choice = choose_model(c.requested, c.available);
    EXPECT_EQ(choice.model, c.model) << c.requested;
    EXPECT_EQ(choice.adjusted, c.adjusted) << c.requested;
  }
}

TEST(CheckFindings, RandomlyMutatedAnswersGiveOnlyValidFindingsOrAClearFailure) {
  auto batch = batch_of({"r1", "r2"});
  const std::string valid = json{{"findings",
                                  {{{"cardId", "r1"},
                                    {"targetStageId", "noise"},
                                    {"priority", "p1"},
                                    {"confidence", 0.8},
                                    {"reasons", {"Same."}},
                                    {"duplicateCardId", "old"}},
                                   {{"cardId", "r2"}, {"targetStageId", "info"}, {"reasons", {"Thin."}}}}}}
                                .dump();
  // JSON syntax, a backslash and bytes that are invalid UTF-8 on their own, to break both
  // structure and encoding.
  const std::string alphabet = "{}[]\",:0123456789.-eE abcdefghijklmnopqrstuvwxyz\\\xC3\xA9\xFF";
  // A fixed seed makes each run produce the same texts; the unsigned arithmetic wraps at 32 bits.
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 3000; ++round) {
    std::string text = valid;
    for (int edits = 1 + next() % 4; edits > 0; --edits) {
      // May equal the text's length, where only the insert applies; the other two edits then do
      // nothing.
      std::size_t at = next() % (text.size() + 1);
      switch (next() % 3) {
        case 0:
          text.insert(at, 1, alphabet[next() % alphabet.size()]);
          break;
        case 1:
          if (at < text.size()) text.erase(at, 1 + next() % 8);
          break;
        default:
          if (at < text.size()) text[at] = alphabet[next() % alphabet.size()];
      }
    }
    // Only AiFailure is caught, so an exception of another type fails the test.
    try {
      auto checked = check_findings(text, board(), batch);
      for (const auto& f : checked.findings) {
        std::string id = f["cardId"], stage = f["targetStageId"];
        ASSERT_TRUE(id == "r1" || id == "r2") << text;
        ASSERT_TRUE(stage == "review" || stage == "info" || stage == "clean" || stage == "noise") << text;
        ASSERT_FALSE(f["reasons"].empty()) << text;
        ASSERT_TRUE(f["confidence"] >= 0.0 && f["confidence"] <= 1.0) << text;
      }
      ASSERT_LE(checked.findings.size(), 2u) << text;
    } catch (const AiFailure&) {
    }
  }
}
