/*
 * Handles three requests that carry a card's triage stage over to Discord: setting the forum
 * post's status tag, asking the reporter for details, and announcing a resolved ticket. Each reads
 * the board, finds the card, leaves early with "skipped" when there is nothing to do, and checks
 * the recorded thread before it creates a Discord client. The two that post messages also hold a
 * card lock and write a time stamp on the card, which later calls read to avoid posting again.
 */
#include "stage_sync.hpp"

#include "api_error.hpp"
#include "discord/access.hpp"
#include "discord/board_cards.hpp"
#include "discord/conversation_threads.hpp"
#include "discord/snowflake.hpp"
#include "discord/stage_tags.hpp"
#include "discord/text.hpp"
#include "discord/thread_links.hpp"

namespace tambry::intake {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxForumTags = 20;

// A missing key, a null and a value of another type all read as empty, so callers need only one
// test for "not set".
std::string text(const json& object, const char* key) {
  return object.is_object() && object.contains(key) && object[key].is_string()
             ? object[key].get<std::string>()
             : "";
}

std::string board_id_of(const json& body) {
  std::string id = text(body, "boardId");
  // cardId is checked here as well, so handlers can read it from the body afterwards without a
  // test of their own.
  if (id.empty() || text(body, "cardId").empty())
    throw ApiError(400, "boardId and cardId are required.", "bad_request");
  return id;
}

// The stage a card sits in, empty outside the triage stages.
std::string triage_stage(const CardPlace& place) {
  // An empty result matches no stage, so cards outside triage end up in the skipped branch of each
  // handler.
  return place.collection == "triage" ? text(*place.container, "id") : "";
}

std::string quoted_title(const json& card) {
  // Repair comes first because cut_utf16 counts correctly only on valid UTF-8.
  std::string title = discord::cut_utf16(discord::repair_utf8(text(card, "title")), 120, true);
  return title.empty() ? "your report" : "your report “" + title + "”";
}

// Sets `field` on the card in the stored workspace; a card deleted meanwhile is left deleted.
void stamp(Context& ctx, const std::string& board_id, const std::string& card_id, const char* field,
           const std::string& value) {
  // The card is looked up again inside the update because the caller's board is a local value read
  // before the Discord call; writing to that one would not reach the stored workspace.
  ctx.boards.update(ctx.user_id, [&](json& workspace) {
    json* board = BoardStore::find_board(workspace, board_id);
    CardPlace place = board ? find_card(*board, card_id) : CardPlace{};
    if (!place.card) return false;
    (*place.card)[field] = value;
    return true;
  });
}

std::string tag_named(const json& forum, const std::string& name) {
  if (forum.contains("available_tags") && forum["available_tags"].is_array())
    for (const auto& tag : forum["available_tags"])
      if (text(tag, "name") == name && !text(tag, "id").empty()) return tag["id"].get<std::string>();
  return "";
}

// The id of the forum's status tag `name`, added to the forum's tags when it lacks it.
std::string status_tag_id(discord::Client& client, json& forum, const std::string& name) {
  std::string id = tag_named(forum, name);
  if (!id.empty()) return id;
  // Discord replaces the whole tag list on a patch, so the present tags are sent along with their
  // ids; a list holding only the new tag would remove the others.
  json tags = json::array();
  if (forum.contains("available_tags") && forum["available_tags"].is_array())
    for (const auto& tag : forum["available_tags"])
      tags.push_back({{"id", tag.value("id", "")}, {"name", tag.value("name", "")}});
  // With 19 tags the new one still fits as the twentieth; with 20 the owner gets an error that
  // says what to do, and no patch is sent.
  if (tags.size() >= kMaxForumTags)
    throw ApiError(
        409,
        "The Discord forum has 20 tags already. Remove one so Tambry can add the status tag “" + name + "”.",
        "forum_tags_full");
  tags.push_back({{"name", name}});
  // The new tag is sent without an id because Discord assigns it, so the id is looked up in the
  // answer. Since forum is a reference, the caller sees the updated tag list too.
  forum = client.patch_channel(text(forum, "id"), {{"available_tags", tags}});
  id = tag_named(forum, name);
  if (id.empty()) throw discord::DiscordFailure(0, 0, "Discord did not add the forum tag “" + name + "”.");
  return id;
}

}  // namespace

json forum_state(Context& ctx) {
  std::string board_id = board_id_of(ctx.body);
  json board = ctx.boards.read_board(ctx.user_id, board_id);
  CardPlace place = require_card(board, ctx.body);
  std::string post = discord::forum_thread(*place.card);
  auto tag = discord::status_tag_for_stage(triage_stage(place));
  // A custom stage has no status tag, and a private submission has no forum thread to tag.
  if (post.empty() || !tag) return {{"skipped", true}};
  require_recorded_thread(ctx, post, board_id, text(*place.card, "id"));
  discord::Client client = discord_client(ctx);
  return with_discord([&]() -> json {
    json thread = client.channel(post);
    // Tags are defined on the forum, the thread's parent, while the thread holds only the ids
    // applied to it.
    json forum = client.channel(text(thread, "parent_id"));
    std::string tag_id = status_tag_id(client, forum, *tag);
    json current = thread.value("applied_tags", json::array());
    json applied = discord::applied_tags_for_stage(current, forum["available_tags"], tag_id);
    // The comparison minds order. With 7 as the wanted tag, [7, 3] becomes [3, 7] and is patched
    // once; the next call finds them equal and skips.
    if (applied == current) return {{"skipped", true}, {"tag", *tag}};
    client.patch_channel(post, {{"applied_tags", applied}});
    return {{"skipped", false}, {"tag", *tag}};
  });
}

json request_info(Context& ctx) {
  std::string board_id = board_id_of(ctx.body), card_id = text(ctx.body, "cardId");
  // Taken before the board is read and held until return, so that reading the stamp, posting and
  // stamping form one step for this card.
  CardLock lock(ctx.db, ctx.user_id, card_id);
  json board = ctx.boards.read_board(ctx.user_id, board_id);
  CardPlace place = require_card(board, ctx.body);
  std::string pending = text(*place.card, "moreInfoRequestedAt");
  if (!pending.empty()) return {{"skipped", true}, {"requestedAt", pending}};
  // The ticket is preferred; the forum post serves only when the card has no ticket.
  std::string thread = discord::ticket_thread(*place.card);
  if (thread.empty()) thread = discord::forum_thread(*place.card);
  // A null time tells the caller that nothing was asked, unlike the skip above, which returns when
  // it was.
  if (thread.empty() || triage_stage(place) != "info") return {{"skipped", true}, {"requestedAt", nullptr}};
  require_recorded_thread(ctx, thread, board_id, card_id);
  discord::Client client = discord_client(ctx);
  with_discord([&] {
    client.post_message(thread, "Thanks for " + quoted_title(*place.card) +
                                    ". The team needs a little more information to look into it: please "
                                    "reply here with the steps that lead to the problem, what you expected "
                                    "and what happened instead.");
  });
  // Reached only once the message is posted: a failure there throws first, leaves the card
  // unstamped and lets a later request try again.
  std::string now = discord::iso_time(discord::now_ms());
  stamp(ctx, board_id, card_id, "moreInfoRequestedAt", now);
  return {{"skipped", false}, {"requestedAt", now}};
}

json resolve(Context& ctx) {
  std::string board_id = board_id_of(ctx.body), card_id = text(ctx.body, "cardId");
  CardLock lock(ctx.db, ctx.user_id, card_id);
  json board = ctx.boards.read_board(ctx.user_id, board_id);
  CardPlace place = require_card(board, ctx.body);
  std::string notified = text(*place.card, "resolvedNotifiedAt");
  if (!notified.empty()) return {{"skipped", true}, {"notifiedAt", notified}};
  std::string ticket = discord::ticket_thread(*place.card);
  // There is no fallback to the forum post here, since the message speaks of a ticket and the
  // thread is locked afterwards.
  if (ticket.empty() || triage_stage(place) != "resolved")
    return {{"skipped", true}, {"notifiedAt", nullptr}};
  require_recorded_thread(ctx, ticket, board_id, card_id);
  discord::Client client = discord_client(ctx);
  with_discord([&] {
    client.post_message(ticket, "Good news: " + quoted_title(*place.card) +
                                    " is resolved. Thank you for reporting it! This ticket is now closed.");
  });
  // Told is told: the stamp goes on before the lock, so a failed lock never tells the reporter twice.
  std::string now = discord::iso_time(discord::now_ms());
  stamp(ctx, board_id, card_id, "resolvedNotifiedAt", now);
  json warnings = json::array();
  // Locking comes after the message because a post in an archived thread would open it again. A
  // Discord failure here becomes a warning, as the reporter has been told and the request has done
  // its main work.
  try {
    client.patch_channel(ticket, {{"locked", true}, {"archived", true}});
  } catch (const discord::DiscordFailure& f) {
    warnings.push_back(std::string("The reporter was told, but the ticket could not be locked: ") + f.what());
  }
  return {{"skipped", false}, {"notifiedAt", now}, {"warnings", warnings}};
}

}  // namespace tambry::intake
