/*
 * Works out which Discord thread belongs to a card and which connection owns a thread. Ids read
 * from cards must pass the snowflake check, and an empty string or a null pointer stands for no
 * match.
 */
#include "thread_links.hpp"

#include <algorithm>
#include <regex>

#include "snowflake.hpp"

namespace tambry::discord {

namespace {

std::string field(const json& object, const char* key) {
  return object.is_object() && object.contains(key) && object[key].is_string()
             ? object[key].get<std::string>()
             : "";
}

std::string snowflake_field(const json& object, const char* key) {
  std::string value = field(object, key);
  return is_snowflake(value) ? value : "";
}

std::string address_channel(const std::string& url) {
  // The pattern must match the whole address, and the is_snowflake test then narrows the id to 20
  // digits.
  static const std::regex address("^https://discord\\.com/channels/[0-9]{1,32}/([0-9]{1,32})$");
  std::smatch m;
  return std::regex_match(url, m, address) && is_snowflake(m[1].str()) ? m[1].str() : "";
}

}  // namespace

std::string ticket_thread(const json& card) {
  std::string id = snowflake_field(card, "discordThreadId");
  if (!id.empty()) return id;
  std::string from_address = address_channel(field(card, "sourceUrl"));
  // A source address that points at the card's own forum post is no ticket, so it gives nothing;
  // an address of another thread is taken as the ticket.
  return from_address == snowflake_field(card, "discordForumThreadId") ? "" : from_address;
}

std::string forum_thread(const json& card) {
  bool private_submission = card.is_object() && card.contains("discordPrivateSubmission") &&
                            card["discordPrivateSubmission"] == true;
  return private_submission ? "" : snowflake_field(card, "discordForumThreadId");
}

std::string thread_for(const json& card, std::string_view visibility) {
  return visibility == "private" ? ticket_thread(card) : forum_thread(card);
}

const ConnectionChannels* owning_connection(const json& thread,
                                            const std::vector<ConnectionChannels>& connections,
                                            std::string_view board_id) {
  if (!thread.is_object() || !thread.contains("type") || !thread["type"].is_number_integer()) return nullptr;
  int type = thread["type"].get<int>();
  if (type != 11 && type != 12) return nullptr;
  std::string guild = field(thread, "guild_id"), parent = field(thread, "parent_id");
  if (guild.empty() || parent.empty()) return nullptr;
  // Board, guild and parent channel must all match. The result points into the caller's vector and
  // is valid only while that stays unchanged.
  for (const auto& c : connections)
    if (c.board_id == board_id && c.guild_id == guild &&
        std::find(c.channel_ids.begin(), c.channel_ids.end(), parent) != c.channel_ids.end())
      return &c;
  return nullptr;
}

}  // namespace tambry::discord
