/*
 * Checks how a card's triage stage is shown as a tag on its Discord forum post. One function maps
 * a stage id to a status tag name, and the other works out the post's new tag list from the
 * applied tags, the forum's available tags and the wanted tag's id. Tags that aren't status tags
 * are kept wherever there is room.
 */
#include <gtest/gtest.h>

#include "discord/stage_tags.hpp"

namespace {

using namespace tambry::discord;

// Stage ids match exactly, including case: "resolved" has a tag and "Resolved" has none.
TEST(DiscordStageTags, EveryCanonicalStageHasItsTagAndCustomStagesNone) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"raw", "New"},
      {"review", "Reviewing"},
      {"info", "Requires More Info"},
      {"clean", "Confirmed"},
      {"noise", "Duplicate"},
      {"resolved", "Resolved"},
      {"custom_triage_1", std::nullopt},
      {"", std::nullopt},
      {"Resolved", std::nullopt}};
  for (const auto& [stage, tag] : cases) EXPECT_EQ(status_tag_for_stage(stage), tag) << stage;
}

TEST(DiscordStageTags, ReplacesOnlyTheStatusTag) {
  const json available = json::array({{{"id", "1"}, {"name", "Bug"}},
                                      {{"id", "2"}, {"name", "Tracked"}},
                                      {{"id", "3"}, {"name", "New"}},
                                      {{"id", "4"}, {"name", "Reviewing"}},
                                      {{"id", "5"}, {"name", "Resolved"}},
                                      {{"id", "6"}, {"name", "UI"}},
                                      {{"id", "7"}, {"name", "Windows"}},
                                      {{"id", "8"}, {"name", "Mac"}}});
  struct Case {
    const char* name;
    json applied;
    std::string wanted;
    json expected;
  };
  // Status tags are recognised by name through the available list and removed, the others keep
  // their order, and the wanted tag goes last: 3, 1, 2 with 4 wanted gives 1, 2, 4. A post holds
  // at most five tags, so when five others are applied the last one, 8, makes way for 5. A null
  // list counts as no tags.
  const std::vector<Case> cases = {
      {"first status tag", {"1", "2"}, "3", {"1", "2", "3"}},
      {"status replaced, order kept", {"3", "1", "2"}, "4", {"1", "2", "4"}},
      {"two stale status tags", {"3", "1", "5", "4"}, "5", {"1", "5"}},
      {"already right", {"1", "4"}, "4", {"1", "4"}},
      {"full post: the last other tag gives way", {"1", "2", "6", "7", "8"}, "5", {"1", "2", "6", "7", "5"}},
      {"no tags", json(), "3", {"3"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(applied_tags_for_stage(c.applied, available, c.wanted), c.expected) << c.name;
}

}  // namespace
