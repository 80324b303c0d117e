/*
 * Prepares what a Discord request needs before it does its work. `discord_client` wraps an HTTP
 * client in a transport and a sleep function that both watch one deadline, fixed when the client
 * is made. `load_config` turns the body's `configId` into the caller's row, whose `guild_id` is
 * what `require_claim` can then check.
 */
#include "access.hpp"

#include <regex>
#include <thread>

#include "discord/claims.hpp"

namespace tambry::intake {

namespace {

// Checked before the query because Postgres would fail the `::uuid` cast on other text, and the
// caller would not get the 400.
bool is_uuid(const std::string& text) {
  static const std::regex shape(
      "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
  return std::regex_match(text, shape);
}

}  // namespace

discord::Client discord_client(const Context& ctx) {
  auto deadline = std::chrono::steady_clock::now() + ctx.settings.discord_batch_budget;
  // Shared ownership lets the copyable transport keep one HTTP client alive; the lambdas hold no
  // reference to `ctx`.
  auto http = std::make_shared<http::HttpClient>(
      ctx.client(ctx.settings.discord_api_url, ctx.settings.discord_timeout));
  std::string authorization = "Bot " + ctx.settings.discord_bot_token;
  auto transport = [http, authorization, deadline](const discord::HttpCall& call) {
    discord::HttpReply reply;
    // Status stays 0 here, which `Client::call` turns into a DiscordFailure. Only the start of a
    // call is checked: one begun just before the deadline still has its own `discord_timeout`.
    if (std::chrono::steady_clock::now() >= deadline) {
      reply.error = "it answered too slowly for this request";
      return reply;
    }
    try {
      http::Params headers = {{"Authorization", authorization}, {"User-Agent", "DiscordBot (tambry, 1)"}};
      auto answer = call.body.empty() ? http->request(call.method, call.path, headers)
                                      : http->send_json(call.method, call.path, headers, call.body);
      reply.status = answer.status;
      reply.body = std::move(answer.body);
    } catch (const http::ClientError& e) {
      reply.error = e.kind == http::ClientError::Kind::timeout ? "it answered too slowly" : e.what();
    }
    return reply;
  };
  auto sleep = [deadline](std::chrono::milliseconds wait) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A 5000 ms wait with 1200 ms left sleeps 1200 ms, and the next call then meets the deadline.
    // A negative remainder becomes no sleep.
    std::this_thread::sleep_for(std::max(std::chrono::milliseconds(0), std::min(wait, left)));
  };
  return discord::Client(transport, sleep);
}

ChannelConfig load_config(const Context& ctx) {
  const auto& body = ctx.body;
  std::string id = body.is_object() && body.contains("configId") && body["configId"].is_string()
                       ? body["configId"].get<std::string>()
                       : "";
  if (!is_uuid(id))
    throw ApiError(400, "configId must be the id of one of your Discord connections.", "bad_request");
  auto c = ctx.db.acquire();
  pg::Result r =
      c->exec({"select id::text, guild_id, report_channel_id, coalesce(ticket_channel_id, ''), "
               "coalesce(forum_channel_id, ''), board_id, triage_stage_id, intake_mode, excluded_tag_name, "
               "handled_tag_name, import_days, import_all, enabled, notify_on_ship "
               "from public.discord_channel_configs where id = $1::uuid and user_id = $2::uuid",
               {id, ctx.user_id}});
  // The query also filters on the user, so another user's connection gets the same 404 as one that
  // does not exist.
  if (r.rows() == 0)
    throw ApiError(404, "This Discord connection does not exist. Reload the Triage Bridge.",
                   "config_not_found");
  // Columns 0 to 9 fill the struct's strings by position, so the select list and the member order
  // in `ChannelConfig` must change together.
  ChannelConfig config{r.get(0, 0), r.get(0, 1), r.get(0, 2), r.get(0, 3), r.get(0, 4),
                       r.get(0, 5), r.get(0, 6), r.get(0, 7), r.get(0, 8), r.get(0, 9)};
  config.import_days = std::stoi(r.get(0, 10));
  config.import_all = r.get(0, 11) == "t";
  config.enabled = r.get(0, 12) == "t";
  config.notify_on_ship = r.get(0, 13) == "t";
  if (config.handled_tag_name.empty()) config.handled_tag_name = "Tracked";
  return config;
}

void require_claim(const Context& ctx, const std::string& guild_id) {
  if (has_claim(ctx.db, ctx.user_id, guild_id)) return;
  // Each refusal issues a new code; codes given earlier still work until they expire.
  std::string code = issue_claim_code(ctx.db, ctx.user_id, guild_id);
  throw ApiError(403,
                 "Confirm this Discord server is yours: as a server administrator, run /tambry-link " + code +
                     " in a channel the Tambry bot can see, then try again.",
                 "discord_unverified");
}

}  // namespace tambry::intake
