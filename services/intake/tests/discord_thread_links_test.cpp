/*
 * Checks which Discord threads a card refers to, and whether a thread belongs to a connection of a
 * given board. The first part reads ids out of card fields that may hold unsuitable values and
 * returns an empty string when none is usable. The second part matches a channel object as Discord
 * describes it against the configured connections, and finds null when none owns it.
 */
#include <gtest/gtest.h>

#include "discord/thread_links.hpp"

namespace {

using namespace tambry::discord;

TEST(DiscordThreadLinks, FindsTheCardsTicketAndForumPost) {
  struct Case {
    const char* name;
    json card;
    std::string ticket, post;
  };
  // The ticket comes from discordThreadId or from a channel address in sourceUrl, but an address
  // that names the forum post itself is not a ticket. An id must be text made of digits, and the
  // address must match in full: another host or an extra path part gives nothing. A card marked as
  // a private submission reports no public post even though it holds the post's id.
  const std::vector<Case> cases = {
      {"both", {{"discordThreadId", "11"}, {"discordForumThreadId", "22"}}, "11", "22"},
      {"ticket from a channel address",
       {{"sourceUrl", "https://discord.com/channels/9/33"}, {"discordForumThreadId", "22"}},
       "33",
       "22"},
      {"the address of the post is no ticket",
       {{"sourceUrl", "https://discord.com/channels/9/22"}, {"discordForumThreadId", "22"}},
       "",
       "22"},
      {"private submission has no public post",
       {{"discordForumThreadId", "22"}, {"discordPrivateSubmission", true}},
       "",
       ""},
      {"ids that are not digits",
       {{"discordThreadId", "11; DROP"}, {"discordForumThreadId", "../22"}},
       "",
       ""},
      {"other addresses",
       {{"sourceUrl", "https://discord.com.evil.example/channels/9/33"}, {"discordThreadId", 11}},
       "",
       ""},
      {"address with a trailing part", {{"sourceUrl", "https://discord.com/channels/9/33/44"}}, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ticket_thread(c.card), c.ticket) << c.name;
    EXPECT_EQ(forum_thread(c.card), c.post) << c.name;
    // thread_for must agree with the two direct lookups: "private" selects the ticket and "public"
    // the forum post.
    EXPECT_EQ(thread_for(c.card, "private"), c.ticket) << c.name;
    EXPECT_EQ(thread_for(c.card, "public"), c.post) << c.name;
  }
}

TEST(DiscordThreadLinks, AThreadBelongsOnlyToAConnectionOfItsServerChannelAndBoard) {
  const std::vector<ConnectionChannels> connections = {{"cfg_a", "100", "board_1", {"500", "501"}},
                                                       {"cfg_b", "200", "board_2", {"600"}}};
  auto thread = [](int type, const char* guild, const char* parent) {
    return json{{"id", "9"}, {"type", type}, {"guild_id", guild}, {"parent_id", parent}};
  };
  struct Case {
    const char* name;
    json thread;
    std::string board;
    const char* expected;
  };
  // Server, parent channel and board must all match the same connection, and the type must be a
  // thread, here 11 or 12. The thread in channel 600 of server 200 has no owner for board_1 but
  // belongs to cfg_b for board_2. A null parent or a value that isn't an object also means no
  // owner, not an error.
  const std::vector<Case> cases = {
      {"forum post", thread(11, "100", "500"), "board_1", "cfg_a"},
      {"ticket", thread(12, "100", "501"), "board_1", "cfg_a"},
      {"a stranger's server", thread(12, "300", "500"), "board_1", nullptr},
      {"own server, unconnected channel", thread(12, "100", "502"), "board_1", nullptr},
      {"another board's connection", thread(11, "200", "600"), "board_1", nullptr},
      {"the other board", thread(11, "200", "600"), "board_2", "cfg_b"},
      {"a text channel, not a thread", thread(0, "100", "500"), "board_1", nullptr},
      {"no parent", json{{"type", 11}, {"guild_id", "100"}, {"parent_id", nullptr}}, "board_1", nullptr},
      {"not a channel", json("500"), "board_1", nullptr},
  };
  for (const auto& c : cases) {
    const ConnectionChannels* found = owning_connection(c.thread, connections, c.board);
    // A null expectation means that no connection may own the thread. The check of found comes
    // first, so a missing owner is a failed expectation and not a null dereference.
    if (c.expected)
      EXPECT_TRUE(found && found->config_id == c.expected) << c.name;
    else
      EXPECT_EQ(found, nullptr) << c.name;
  }
}

}  // namespace
