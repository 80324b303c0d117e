/*
 * Posts the report button to a board's channel and tells reporters when the release that fixes
 * their report ships. The button message is shared by the HTTP request and the slash command,
 * which do their own checks beforehand. The shipping path reads the board, picks the resolved
 * cards still owed a note, posts to each card's thread, and then records the successful ones in a
 * single workspace update, so a repeated call passes over cards already stamped.
 */
#include "panel.hpp"

#include <map>
#include <regex>
#include <set>

#include "api_error.hpp"
#include "discord/claims.hpp"
#include "discord/snowflake.hpp"
#include "discord/text.hpp"

namespace tambry::intake {

using nlohmann::json;

namespace {

bool digits_only(const json& card, const char* field) {
  if (!card.contains(field) || !card[field].is_string()) return false;
  return discord::is_snowflake(card[field].get<std::string>());
}

std::string text(const json& object, const char* field) {
  return object.is_object() && object.contains(field) && object[field].is_string()
             ? object[field].get<std::string>()
             : "";
}

// The server id in a card's Discord address.
std::string guild_of(const json& card) {
  static const std::regex address("^https://discord\\.com/channels/([0-9]{1,32})/[0-9]{1,32}$");
  std::smatch m;
  std::string url = text(card, "sourceUrl");
  // The whole address must match: one ending in channels/111/222 gives "111", while a message
  // address with a third id, or a direct message's "@me", gives "".
  return std::regex_match(url, m, address) ? m[1].str() : "";
}

// The thread a shipped note goes to: the private ticket, else the public forum post.
std::string reporter_thread(const json& card) {
  if (digits_only(card, "discordThreadId")) return card["discordThreadId"].get<std::string>();
  // A card marked private never falls back to its public forum post. Without a private thread it
  // gets no note at all. A missing flag counts as public.
  if (digits_only(card, "discordForumThreadId") &&
      !(card.contains("discordPrivateSubmission") && card["discordPrivateSubmission"] == true))
    return card["discordForumThreadId"].get<std::string>();
  return "";
}

// A server counts only while its config is enabled with ship notes on and the same user still
// holds its claim. Several configs for one server collapse into one entry.
std::set<std::string> notifying_guilds(Context& ctx, const std::string& board_id) {
  auto c = ctx.db.acquire();
  pg::Result r = c->exec(
      {"select distinct k.guild_id from public.discord_channel_configs k join public.discord_guild_claims g "
       "on g.user_id = k.user_id and g.guild_id = k.guild_id "
       "where k.user_id = $1::uuid and k.board_id = $2 and k.enabled and k.notify_on_ship",
       {ctx.user_id, board_id}});
  std::set<std::string> guilds;
  for (int i = 0; i < r.rows(); ++i) guilds.insert(r.get(i, 0));
  return guilds;
}

}  // namespace

void post_panel(discord::Client& client, const ChannelConfig& config) {
  // The outer entry is a row and the inner one its button. json::array is spelled out because
  // plain braces let the library choose between array and object by their content.
  json components = json::array(
      {{{"type", 1},
        {"components",
         json::array(
             {{{"type", 2}, {"style", 1}, {"label", "Report a bug"}, {"custom_id", "tambry-report"}}})}}});
  client.post_message(
      config.report_channel_id,
      "**Found a bug?** Press the button to send a report straight to the team's triage board.", components);
}

json panel(Context& ctx) {
  // The config's mode and state are checked first, then the claim on its server, all before a
  // Discord client is made.
  ChannelConfig config = load_config(ctx);
  if (config.intake_mode != "panel") throw ApiError(400, "Forum imports have no report panel.", "not_panel");
  if (!config.enabled)
    throw ApiError(409, "This Discord connection is paused. Enable it first.", "config_paused");
  require_claim(ctx, config.guild_id);
  discord::Client client = discord_client(ctx);
  with_discord([&] { post_panel(client, config); });
  return json::object();
}

json release_published(Context& ctx) {
  std::string board_id = text(ctx.body, "boardId"), release_id = text(ctx.body, "releaseId");
  if (board_id.empty() || release_id.empty())
    throw ApiError(400, "boardId and releaseId are required.", "bad_request");
  json board = ctx.boards.read_board(ctx.user_id, board_id);
  const json* release = nullptr;
  if (board.contains("releases") && board["releases"].is_array())
    for (const auto& r : board["releases"])
      if (text(r, "id") == release_id) release = &r;
  if (!release) throw ApiError(404, "This release is not on the board.", "release_not_found");
  std::string version = discord::cut_utf16(text(*release, "version"), 40, true);

  std::set<std::string> guilds = notifying_guilds(ctx, board_id);
  json* resolved = BoardStore::find_container(board, "triage", "resolved");
  // These pointers lead into the local board, which must stay unchanged until the posting loop is
  // done. A card is due when it targets this release, has no stamp yet, has a thread to post to,
  // and its address names a notifying server.
  std::vector<const json*> due;
  if (resolved && resolved->contains("cards") && (*resolved)["cards"].is_array())
    for (const auto& card : (*resolved)["cards"])
      if (text(card, "targetReleaseId") == release_id && text(card, "shippedNotifiedAt").empty() &&
          !reporter_thread(card).empty() && guilds.count(guild_of(card)))
        due.push_back(&card);

  int notified = 0, failed = 0;
  std::set<std::string> sent;
  if (!due.empty()) {
    discord::Client client = discord_client(ctx);
    for (const json* card : due) {
      std::string title = discord::cut_utf16(text(*card, "title"), 120, true);
      // Caught per card, so one closed or deleted thread does not stop the notes to the others. A
      // failed card stays unstamped and is due again on the next call.
      try {
        client.post_message(reporter_thread(*card), "The fix for your report “" + title +
                                                        "” shipped in version " + version +
                                                        ". Thank you for reporting it!");
        sent.insert(text(*card, "id"));
        ++notified;
      } catch (const discord::DiscordFailure&) {
        ++failed;
      }
    }
  }
  if (!sent.empty()) {
    // Taken once outside the update, so all cards of this run carry the same time.
    std::string now = discord::iso_time(discord::now_ms());
    ctx.boards.update(ctx.user_id, [&](json& workspace) {
      // Finds the board and cards again by id, because the workspace handed in here is not the
      // copy read earlier. If the board or its resolved list is gone, nothing is changed.
      json* target = BoardStore::find_board(workspace, board_id);
      json* stage = target ? BoardStore::find_container(*target, "triage", "resolved") : nullptr;
      if (!stage || !stage->contains("cards") || !(*stage)["cards"].is_array()) return false;
      bool changed = false;
      for (auto& card : (*stage)["cards"])
        if (sent.count(text(card, "id"))) {
          card["shippedNotifiedAt"] = now;
          changed = true;
        }
      return changed;
    });
  }
  // Three due cards with one Discord failure give notified 2 and failed 1; with none due both are
  // 0 and no client is created.
  return {{"notified", notified}, {"failed", failed}};
}

}  // namespace tambry::intake
