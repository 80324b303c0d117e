// The bot's side of Discord's REST interface (v10): the few calls the intake service makes, each
// answer checked for the shape it relies on. Every failure is a DiscordFailure with a message fit
// to show the owner; nothing in here knows whether the peer is Discord or a simulation.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace tambry::discord {

using nlohmann::json;

struct HttpCall {
  std::string method;
  std::string path;  // below the API base, with its query: "/channels/1/messages?limit=5"
  std::string body;  // JSON, or empty
};
struct HttpReply {
  int status = 0;  // 0: no answer (unreachable, timed out, answer too large)
  std::string body;
  std::string error;  // why there is no answer
};
// Sends one call with the bot's authorization to the configured base address.
using Transport = std::function<HttpReply(const HttpCall&)>;
using Sleep = std::function<void(std::chrono::milliseconds)>;

struct DiscordFailure : std::runtime_error {
  int status;  // Discord's HTTP status, 0 when it gave no readable answer
  int code;    // Discord's JSON error code, 0 when none
  DiscordFailure(int status_, int code_, const std::string& message)
      : std::runtime_error(message), status(status_), code(code_) {}
};

inline constexpr std::uint64_t kAdministrator = 1ull << 3;
inline constexpr std::uint64_t kManageGuild = 1ull << 5;
inline constexpr auto kMaxRetryWait = std::chrono::milliseconds(5000);

enum class ChannelType { text = 0, public_thread = 11, private_thread = 12, forum = 15 };

class Client {
 public:
  Client(Transport transport, Sleep sleep);

  json guild(const std::string& guild_id);
  json guild_roles(const std::string& guild_id);
  json guild_member(const std::string& guild_id, const std::string& user_id);
  json channel(const std::string& channel_id);
  json patch_channel(const std::string& channel_id, const json& patch);
  json active_threads(const std::string& guild_id);
  // {threads, has_more}; `before` is an ISO time, empty for the newest.
  json archived_threads(const std::string& forum_id, const std::string& before, int limit);
  json message(const std::string& channel_id, const std::string& message_id);
  // Up to `limit` (1-100) messages after `after_id`, newest first, as Discord answers.
  json messages_after(const std::string& channel_id, const std::string& after_id, int limit);
  json post_message(const std::string& channel_id, const std::string& content,
                    const json& components = json());

  // Administrator or Manage Server in that guild, from its roles.
  bool can_manage_guild(const std::string& guild_id, const std::string& user_id);

 private:
  json call(const std::string& method, const std::string& path, const json& body = json());
  Transport transport_;
  Sleep sleep_;
};

// Whether a decimal permission bitfield grants Administrator or Manage Server.
bool permits_management(const std::string& bitfield);

}  // namespace tambry::discord
