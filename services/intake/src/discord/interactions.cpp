/*
 * Answers Discord's signed deliveries. The signature is checked over the raw body before any
 * parsing, then pings are answered, and commands pass the server, name and permission checks
 * before one of two handlers runs. One redeems a claim code to link the server, the other posts
 * the report panel. Failed signature or shape checks throw an ApiError, while refusals after that
 * are mostly returned as messages, so the person who ran the command can read them in Discord.
 */
#include "interactions.hpp"

#include "api_error.hpp"
#include "crypto.hpp"
#include "discord/access.hpp"
#include "discord/claims.hpp"
#include "discord/panel.hpp"
#include "discord/signature.hpp"
#include "json_input.hpp"

namespace tambry::intake {

using nlohmann::json;

namespace {

// Two numberings share this line: kPing and kCommand are types Discord sends, kPong and kMessage
// are types sent back, hence the repeated 1. kEphemeral is a message flag that shows the reply
// only to the person who ran the command.
constexpr int kPing = 1, kCommand = 2, kPong = 1, kMessage = 4, kEphemeral = 64;

json reply(const std::string& content) {
  return {{"type", kMessage}, {"data", {{"content", content}, {"flags", kEphemeral}}}};
}

std::string text_at(const json& value, std::initializer_list<const char*> path) {
  // Moves a pointer down the path without copying any level. A missing key, a level that is not an
  // object, or a final value that is not a string all give "", so callers test only for empty.
  const json* at = &value;
  for (const char* key : path) {
    if (!at->is_object() || !at->contains(key)) return "";
    at = &(*at)[key];
  }
  return at->is_string() ? at->get<std::string>() : "";
}

std::string option(const json& interaction, const std::string& name) {
  if (!interaction.contains("data") || !interaction["data"].is_object()) return "";
  const json& data = interaction["data"];
  if (!data.contains("options") || !data["options"].is_array()) return "";
  for (const auto& o : data["options"])
    if (o.is_object() && o.value("name", "") == name && o.contains("value") && o["value"].is_string())
      return o["value"].get<std::string>();
  return "";
}

void verify(const Context& ctx) {
  const std::string* signature = ctx.request.header("x-signature-ed25519");
  const std::string* timestamp = ctx.request.header("x-signature-timestamp");
  // An empty public key refuses every delivery, so a service without one configured accepts none.
  if (!signature || !timestamp || ctx.settings.discord_public_key.empty() ||
      !discord::verify_interaction(ctx.settings.discord_public_key, *signature, *timestamp, ctx.request.body))
    throw ApiError(401, "invalid request signature", "bad_signature");
  // The timestamp is read only after the signature over it and the body has matched. Text that is
  // no number, or is too large for one, gets the same 401 as a bad signature.
  long long at = 0;
  try {
    at = std::stoll(*timestamp);
  } catch (const std::exception&) {
    throw ApiError(401, "invalid request signature", "bad_signature");
  }
  // Counts in both directions: a timestamp 300 seconds old or ahead passes, 301 does not.
  if (std::llabs(crypto::unix_now() - at) > kMaxSignatureAgeSeconds)
    throw ApiError(401, "stale request signature", "bad_signature");
}

json link(Context& ctx, const json& interaction, const std::string& guild_id, const std::string& user_id) {
  std::string code = option(interaction, "code");
  if (code.empty() || code.size() > 64) return reply("Run /tambry-link with the code Tambry showed you.");
  switch (redeem_claim_code(ctx.db, code, guild_id, user_id)) {
    case Redemption::claimed:
      return reply(
          "This Discord server is now linked to your Tambry account. Go back to Tambry and try again.");
    case Redemption::expired:
      return reply("This code has expired. Ask Tambry for a new one and run /tambry-link again.");
    case Redemption::other_guild:
      return reply("This code belongs to another Discord server. Run it in the server you are linking.");
    case Redemption::unknown_code:
      // Leaves the switch for the closing reply, which words unknown and used codes alike.
      break;
  }
  return reply("This code is unknown or was already used. Ask Tambry for a new one.");
}

json panel_command(Context& ctx, const std::string& guild_id, const std::string& channel_id) {
  auto c = ctx.db.acquire();
  // Looks the board up by server and channel, since the command carries no Tambry user id. The
  // join demands that the config's owner still holds a claim on this server. Several matching rows
  // still lead to a single post.
  pg::Result r =
      c->exec({"select k.id::text, k.user_id::text from public.discord_channel_configs k join "
               "public.discord_guild_claims g "
               "on g.user_id = k.user_id and g.guild_id = k.guild_id where k.guild_id = $1 and "
               "k.report_channel_id = $2 "
               "and k.intake_mode = 'panel' and k.enabled",
               {guild_id, channel_id}});
  if (r.rows() == 0)
    return reply(
        "This channel is not a report channel of a Tambry board yet. Link it in Tambry's Triage Bridge "
        "first.");
  // Only these two fields are filled in; post_panel reads nothing but the report channel, so a
  // change there that needs more must also load it here.
  ChannelConfig config;
  config.guild_id = guild_id;
  config.report_channel_id = channel_id;
  discord::Client client = discord_client(ctx);
  try {
    post_panel(client, config);
  } catch (const discord::DiscordFailure& f) {
    return reply(std::string("The report panel could not be posted: ") + f.what());
  }
  return reply("Report panel posted.");
}

}  // namespace

json handle_interaction(Context& ctx) {
  verify(ctx);
  json interaction = parse_json(ctx.request.body);
  if (!interaction.is_object() || !interaction.contains("type") || !interaction["type"].is_number_integer())
    throw ApiError(400, "An interaction is a JSON object with a type.", "bad_request");
  int type = interaction["type"].get<int>();
  // Comes before the server and user checks because a ping carries neither.
  if (type == kPing) return {{"type", kPong}};
  if (type != kCommand) return reply("Tambry does not handle this kind of interaction.");

  std::string guild_id = text_at(interaction, {"guild_id"});
  // Discord sends "member" only for commands run in a server, so a direct message ends at the next
  // check.
  std::string user_id = text_at(interaction, {"member", "user", "id"});
  if (guild_id.empty() || user_id.empty()) return reply("Run Tambry's commands inside a Discord server.");
  std::string name = text_at(interaction, {"data", "name"});
  if (name != "tambry-link" && name != "tambry-panel") return reply("Tambry does not know this command.");
  // Guards both commands, using the permissions Discord put in the signed body for the member who
  // ran it.
  if (!discord::permits_management(text_at(interaction, {"member", "permissions"})))
    return reply("Only a server administrator (Administrator or Manage Server) can run this command.");
  if (name == "tambry-link") return link(ctx, interaction, guild_id, user_id);
  return panel_command(ctx, guild_id, text_at(interaction, {"channel_id"}));
}

}  // namespace tambry::intake
