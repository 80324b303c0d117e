/*
 * Checks the conversion of a Discord forum post into the JSON card stored on a board. Small
 * builders make the thread and its first message, and card_of passes both on with fixed ids and a
 * fixed import time, so each expected field can be traced to its source. The limits are measured
 * in UTF-16 units, not bytes, and any shortening has to fit within them.
 */
#include <gtest/gtest.h>

#include "discord/post_card.hpp"
#include "discord/text.hpp"

namespace {

using namespace tambry::discord;

json thread_named(const std::string& name) {
  return {{"id", "1200"},
          {"name", name},
          {"thread_metadata", {{"create_timestamp", "2027-01-02T10:00:00+00:00"}}}};
}

// The first message has the same id as its thread, as Discord does for forum posts.
json starter(const std::string& content, json attachments = json::array()) {
  return {{"id", "1200"},
          {"author", {{"id", "77"}, {"username", "ren"}, {"global_name", "Ren"}}},
          {"content", content},
          {"attachments", attachments}};
}

// Both JSON values are passed by pointer and must live until the call returns. A null first stands
// for a post whose starting message isn't available.
json card_of(const json& thread, const json* first) {
  return card_from_post({"900", "950", &thread, first}, "card_1", "activity_1", "2027-01-03T00:00:00Z");
}

TEST(DiscordPostCard, CarriesThePostIntoTheStoredCardForm) {
  json thread = thread_named("Crash on <b>load</b>");
  json first = starter("Steps: **bold** `code` <script>x</script>");
  json card = card_of(thread, &first);
  EXPECT_EQ(card["id"], "card_1");
  EXPECT_EQ(card["title"], "Crash on <b>load</b>");
  EXPECT_EQ(card["description"], "Steps: **bold** `code` <script>x</script>");
  EXPECT_EQ(card["reporter"], "Ren");
  EXPECT_EQ(card["sourceUrl"], "https://discord.com/channels/900/1200");
  EXPECT_EQ(card["discordForumThreadId"], "1200");
  EXPECT_EQ(card["discordForumChannelId"], "950");
  // The creation time comes from the thread's metadata, not from the import time that card_of
  // passes in, which is a day later.
  EXPECT_EQ(card["createdAt"], "2027-01-02T10:00:00+00:00");
  EXPECT_EQ(card["activity"][0]["text"], "Imported from the Discord forum");
}

TEST(DiscordPostCard, KeepsTextWithinTheCardLimits) {
  json thread = thread_named(std::string(500, 'T'));
  json first = starter(std::string(100000, 'x'));
  first["author"]["global_name"] = std::string(300, 'r');
  json card = card_of(thread, &first);
  // Each input is longer than its limit, and the result has exactly the limit's length: the
  // ellipsis takes up one of the allowed units and isn't added on top.
  EXPECT_EQ(utf16_length(card["title"].get<std::string>()), kTitleLimit);
  EXPECT_EQ(utf16_length(card["description"].get<std::string>()), kDescriptionLimit);
  EXPECT_EQ(utf16_length(card["reporter"].get<std::string>()), kReporterLimit);
  EXPECT_TRUE(card["description"].get<std::string>().ends_with("…"));
}

// Only shot0 to shot9 are listed, and the closing line counts the rest: 500 - 10 = 490. The
// javascript: entry is neither listed nor counted. The long text, the links and the closing line
// together must stay within the description limit, so the text may not use up the room the links
// need.
TEST(DiscordPostCard, ListsABoundedNumberOfAttachmentLinks) {
  json attachments = json::array();
  for (int i = 0; i < 500; ++i)
    attachments.push_back({{"filename", "shot" + std::to_string(i) + ".png"},
                           {"url", "https://cdn.example/" + std::to_string(i) + ".png"}});
  attachments.push_back({{"filename", "evil"}, {"url", "javascript:alert(1)"}});
  json thread = thread_named("Many files");
  json first = starter(std::string(20000, 'y'), attachments);
  std::string description = card_of(thread, &first)["description"];
  EXPECT_LE(utf16_length(description), kDescriptionLimit);
  EXPECT_NE(description.find("Attachments:\nshot0.png: https://cdn.example/0.png"), std::string::npos);
  EXPECT_NE(description.find("shot9.png"), std::string::npos);
  EXPECT_EQ(description.find("shot10.png"), std::string::npos);
  EXPECT_TRUE(description.ends_with("… and 490 more attachments in the Discord post"));
  EXPECT_EQ(description.find("javascript:"), std::string::npos);
}

TEST(DiscordPostCard, ReplacesMalformedUtf8AndFillsGaps) {
  json thread = thread_named("");
  thread["name"] = "bad \xFF title";
  json first = starter("body \xC3");
  json card = card_of(thread, &first);
  EXPECT_EQ(card["title"], "bad \xEF\xBF\xBD title");
  EXPECT_EQ(card["description"], "body \xEF\xBF\xBD");
  // nlohmann's dump throws on malformed UTF-8, so an unrepaired title or description would make
  // the card impossible to serialise.
  EXPECT_NO_THROW(card.dump());

  json untitled = thread_named("");
  // Without a first message, description and reporter are absent from the card, not empty or null.
  // An empty thread name gets a fixed title.
  json without_starter = card_of(untitled, nullptr);
  EXPECT_EQ(without_starter["title"], "Discord forum post");
  EXPECT_FALSE(without_starter.contains("description"));
  EXPECT_FALSE(without_starter.contains("reporter"));
}

}  // namespace
