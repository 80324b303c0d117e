// Which Discord threads a card speaks through, and whether a thread belongs to one of the owner's
// connections. A card's ids come from the synced workspace, which its owner can edit at will, so
// they only say where to look: the bot posts into a thread only once it is known to sit in a
// channel of a connection the owner has claimed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tambry::discord {

using nlohmann::json;

// The private ticket: `discordThreadId`, else the channel of a `sourceUrl` that is a Discord
// channel address and not the card's forum post. Empty when the card has none.
std::string ticket_thread(const json& card);
// The public forum post: `discordForumThreadId`, unless the report was submitted privately.
std::string forum_thread(const json& card);
// The thread for "private" (the ticket) or "public" (the forum post).
std::string thread_for(const json& card, std::string_view visibility);

struct ConnectionChannels {
  std::string config_id;
  std::string guild_id;
  std::string board_id;
  std::vector<std::string> channel_ids;  // the forum, ticket and report channels
};

// The connection of `board_id` whose server and channels hold `thread` (Discord's channel object),
// or nullptr: a thread of another server, of another channel, or no thread at all belongs to none.
const ConnectionChannels* owning_connection(const json& thread,
                                            const std::vector<ConnectionChannels>& connections,
                                            std::string_view board_id);

}  // namespace tambry::discord
