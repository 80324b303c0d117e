// What every Discord endpoint starts from: the bot's client bound to one request's time budget,
// the caller's channel connection, and the proof that the caller owns its Discord server.
#pragma once

#include <string>

#include "api_error.hpp"
#include "context.hpp"
#include "discord/client.hpp"

namespace tambry::intake {

struct ChannelConfig {
  std::string id, guild_id, report_channel_id, ticket_channel_id, forum_channel_id, board_id, triage_stage_id;
  std::string intake_mode, excluded_tag_name, handled_tag_name;
  int import_days = 30;
  bool import_all = false, enabled = true, notify_on_ship = true;
};

// Every call of this client shares the request's budget (INTAKE_DISCORD_BATCH_MS), so a slow
// Discord costs a request a bounded time however many calls it makes.
discord::Client discord_client(const Context& ctx);

// The caller's connection `configId` from the body; ApiError 400 for a malformed id, 404 when the
// caller has no such row.
ChannelConfig load_config(const Context& ctx);

// ApiError 403 "discord_unverified" (with a fresh one-time code in its text) unless the caller has
// claimed this Discord server.
void require_claim(const Context& ctx, const std::string& guild_id);

// Runs `work`, turning a Discord failure into an ApiError 502 the page shows as it is.
template <class Work>
auto with_discord(Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const discord::DiscordFailure& f) {
    throw ApiError(502, f.what(), "discord_failed");
  }
}

}  // namespace tambry::intake
