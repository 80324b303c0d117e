// The threads the bot may speak in for an owner: posts it imported from their claimed forums and
// tickets or posts it verified and recorded for their cards. Every post into a thread goes through
// require_recorded_thread, so a thread id an owner typed onto a card reaches no one.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "context.hpp"
#include "discord/thread_links.hpp"

namespace tambry::intake {

// The owner's enabled connections in servers they have claimed.
std::vector<discord::ConnectionChannels> claimed_connections(pg::Pool& db, const std::string& user_id);

// Whether `thread_id` was imported or recorded for this owner's card `card_id` of `board_id`.
bool thread_recorded(pg::Pool& db, const std::string& user_id, const std::string& thread_id,
                     const std::string& board_id, const std::string& card_id);

// Every imported or recorded thread of the owner, as "thread board card" keys (recorded_key).
std::set<std::string> recorded_threads(pg::Pool& db, const std::string& user_id);
std::string recorded_key(const std::string& thread_id, const std::string& board_id,
                         const std::string& card_id);

// ApiError 403 "discord_thread_unknown" unless thread_recorded.
void require_recorded_thread(const Context& ctx, const std::string& thread_id, const std::string& board_id,
                             const std::string& card_id);

// Records a verified thread, reading it from its newest message on; false when it was known.
bool record_thread(pg::Pool& db, const std::string& user_id, const std::string& thread_id,
                   const discord::ConnectionChannels& connection, const std::string& card_id,
                   const std::string& visibility, const std::string& last_message_id);

// Records the owner's imported forum posts that are not recorded yet (the import checked them).
int record_imported_posts(pg::Pool& db, const std::string& user_id);

}  // namespace tambry::intake
