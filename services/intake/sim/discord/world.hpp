// The simulated Discord's state: guilds with members and roles, channels (text, forum, threads)
// with their tags and messages. Objects are kept in the JSON shapes Discord's REST interface
// answers with, so the API layer hands them out as they are. Not thread-safe: the API locks.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tambry::sim {

using nlohmann::json;

// A refusal in Discord's shape: HTTP status, its JSON error code and message.
struct DiscordError {
  int status;
  int code;
  std::string message;
};

struct Member {
  json user;  // {id, username, global_name, bot}
  bool admin = false;
  std::vector<std::string> roles;
};

struct Guild {
  std::string id;
  std::string name;
  bool bot_installed = true;
  std::string admin_role_id;
  std::map<std::string, Member> members;
};

constexpr std::uint64_t kAdministrator = 1ull << 3;
constexpr std::size_t kMaxMessageLength = 2000;
// A post's `content_hex` (test control) is sent as those raw bytes, even when they are not UTF-8,
// which no JSON library writes: the content holds this marker and the hex, and the API layer puts
// the bytes in place of the marker when it writes the answer.
constexpr std::string_view kRawMarker = "\x01raw\x01";
constexpr std::size_t kMaxForumTags = 20;
constexpr std::size_t kMaxAppliedTags = 5;

class World {
 public:
  World();
  void reset();
  const json& bot_user() const { return bot_; }

  // Control side (tests).
  json add_guild(const json& fields);
  std::optional<json> add_member(const std::string& guild_id, const json& fields);
  std::optional<json> add_channel(const std::string& guild_id, const json& fields, DiscordError& error);
  // A forum post: a public thread under the forum with its starter message (same id).
  std::optional<json> add_post(const std::string& forum_id, const json& fields, DiscordError& error);
  std::optional<json> add_message(const std::string& channel_id, const json& author, const json& fields,
                                  DiscordError& error);
  std::optional<json> channel_with_messages(const std::string& channel_id) const;

  // Discord side (the bot).
  const Guild* guild(const std::string& id) const;
  const json* channel(const std::string& id) const;
  // The bot sees a channel only in a guild it is installed in.
  const json* visible_channel(const std::string& id, DiscordError& error) const;
  json roles(const Guild& g) const;
  json member_object(const Guild& g, const Member& m) const;
  std::uint64_t permissions(const Guild& g, const std::string& user_id) const;
  json active_threads(const std::string& guild_id) const;
  json archived_threads(const std::string& forum_id, std::optional<std::int64_t> before_ms,
                        std::size_t limit) const;
  json messages(const std::string& channel_id, const std::string& after, std::size_t limit) const;
  const json* message(const std::string& channel_id, const std::string& message_id) const;
  std::optional<json> patch_channel(const std::string& channel_id, const json& patch, DiscordError& error);
  std::optional<json> post_bot_message(const std::string& channel_id, const json& body, DiscordError& error);
  std::optional<json> start_forum_thread(const std::string& forum_id, const json& body, DiscordError& error);
  std::string next_id(std::int64_t at_ms);

 private:
  json new_message(const std::string& channel_id, const std::string& id, const json& author,
                   const std::string& content, const json& attachments, std::int64_t at_ms);
  std::optional<json> tag_ids(const json& forum, const json& names_or_ids, bool by_name, DiscordError& error);

  json bot_;
  std::uint32_t sequence_ = 0;
  std::map<std::string, Guild> guilds_;
  std::map<std::string, json> channels_;
  std::map<std::string, std::vector<json>> messages_;  // per channel, oldest first
  // Thread listings answer from these instead of walking every channel, so a forum of thousands
  // of posts lists a page as fast as a forum of ten: the open threads of each guild, and each
  // forum's threads by archive time (which never changes once a thread exists).
  std::map<std::string, std::set<std::string>> open_threads_;
  std::map<std::string, std::set<std::pair<std::int64_t, std::string>>> threads_by_archive_time_;
};

}  // namespace tambry::sim
