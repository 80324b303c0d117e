/*
 * Opens the Discord threads of an owner's cards to the bot and posts the owner's replies into
 * them. conversation_register gathers thread ids from the cards, asks Discord about each and
 * records those that belong to one of the owner's connections. conversation_reply finds the card's
 * thread, refuses it unless it is on record, posts the text and keeps the sent message as an
 * outbound row. A reply therefore depends on an earlier registration or import of the same thread,
 * board and card.
 */
#include "conversations.hpp"

#include <set>

#include "api_error.hpp"
#include "discord/access.hpp"
#include "discord/board_cards.hpp"
#include "discord/conversation_threads.hpp"
#include "discord/snowflake.hpp"
#include "discord/text.hpp"
#include "discord/thread_links.hpp"

namespace tambry::intake {

using nlohmann::json;

namespace {

// Hands back the whole stored row as JSON text, with the values the database filled in itself, for
// conversation_reply to return.
constexpr const char* kOutbound =
    "insert into public.discord_conversation_messages as m (user_id, board_id, card_id, visibility, "
    "direction, "
    "author_name, body, discord_created_at, discord_message_id) values ($1::uuid, $2, $3, $4, 'outbound', "
    "$5, "
    "$6, $7::timestamptz, $8) returning to_jsonb(m)::text";

// Gives an empty text for a non-object, a missing key or a value of another type. The key is
// checked first because the const operator[] of nlohmann::json must not be used with a missing
// one.
std::string text(const json& object, const char* key) {
  return object.is_object() && object.contains(key) && object[key].is_string()
             ? object[key].get<std::string>()
             : "";
}

struct Candidate {
  std::string thread_id, board_id, card_id, visibility;
};

// The unrecorded threads of the cards on the boards the owner's connections feed.
std::vector<Candidate> unrecorded_threads(Context& ctx,
                                          const std::vector<discord::ConnectionChannels>& connections) {
  std::vector<Candidate> out;
  auto stored = ctx.boards.read(ctx.user_id);
  if (!stored) return out;
  // A set, so a board fed by two connections is walked once and its cards are not listed twice.
  std::set<std::string> boards;
  for (const auto& c : connections) boards.insert(c.board_id);
  std::set<std::string> known = recorded_threads(ctx.db, ctx.user_id);
  for (const auto& board_id : boards) {
    json* board = BoardStore::find_board(stored->data, board_id);
    if (!board) continue;
    for (const char* collection : {"triage", "lists", "suggestions"}) {
      if (!board->contains(collection) || !(*board)[collection].is_array()) continue;
      for (const auto& container : (*board)[collection]) {
        if (!container.is_object() || !container.contains("cards") || !container["cards"].is_array())
          continue;
        // One card can give two candidates, one for its private and one for its public thread.
        for (const auto& card : container["cards"])
          for (const char* visibility : {"private", "public"}) {
            std::string thread = discord::thread_for(card, visibility), card_id = text(card, "id");
            if (thread.empty() || card_id.empty() || known.count(recorded_key(thread, board_id, card_id)))
              continue;
            out.push_back({thread, board_id, card_id, visibility});
          }
      }
    }
  }
  return out;
}

// Messages are read after the thread's last one when Discord says which that is, else from the start.
std::string read_from(const json& thread) {
  // The fallback is the thread's own id, which as a snowflake sorts before the messages written
  // after the thread was opened.
  std::string last = text(thread, "last_message_id");
  return discord::is_snowflake(last) ? last : text(thread, "id");
}

}  // namespace

json conversation_register(Context& ctx) {
  auto connections = claimed_connections(ctx.db, ctx.user_id);
  // Imported posts need no Discord call here, so they do not count against the limit on checks
  // below.
  int registered = record_imported_posts(ctx.db, ctx.user_id);
  std::vector<Candidate> candidates = unrecorded_threads(ctx, connections);
  int refused = 0;
  json warnings = json::array();
  std::size_t checked = 0;
  if (!candidates.empty()) {
    discord::Client client = discord_client(ctx);
    // Each candidate looked at counts, whether it was recorded, refused or failed. With 60
    // candidates the loop stops after 25 and the answer gives 35 as remaining.
    for (; checked < candidates.size() && checked < kMaxThreadChecksPerCall; ++checked) {
      const Candidate& c = candidates[checked];
      try {
        json thread = client.channel(c.thread_id);
        // The thread id was read off a card, so Discord's own answer about the thread is what gets
        // matched against the owner's connections for this board.
        const auto* owner = discord::owning_connection(thread, connections, c.board_id);
        if (!owner) {
          ++refused;
          continue;
        }
        if (record_thread(ctx.db, ctx.user_id, c.thread_id, *owner, c.card_id, c.visibility,
                          read_from(thread)))
          ++registered;
      } catch (const discord::DiscordFailure& f) {
        // 403 and 404 mean that the bot may not see the thread or that it is gone. Other failures,
        // such as status 0 for no answer, say nothing about the thread and become warnings.
        if (f.status == 403 || f.status == 404)
          ++refused;
        else
          warnings.push_back(std::string("A Discord thread could not be checked: ") + f.what());
      }
    }
  }
  return {{"registered", registered},
          {"refused", refused},
          {"warnings", warnings},
          {"remaining", candidates.size() - checked}};
}

json conversation_reply(Context& ctx) {
  std::string board_id = text(ctx.body, "boardId"), card_id = text(ctx.body, "cardId");
  std::string visibility = text(ctx.body, "visibility");
  // Repaired before the length check, so the text that is measured, sent and stored is the same.
  std::string reply = discord::repair_utf8(text(ctx.body, "text"));
  if (board_id.empty() || card_id.empty() || (visibility != "private" && visibility != "public"))
    throw ApiError(400, "boardId, cardId and visibility (private or public) are required.", "bad_request");
  if (reply.find_first_not_of(" \t\r\n") == std::string::npos)
    throw ApiError(400, "Write a reply first.", "reply_empty");
  // Measured in UTF-16 units, not bytes. An emoji that needs a surrogate pair counts as 2, so
  // 1,001 of them come to 2,002 and are refused.
  if (discord::utf16_length(reply) > kMaxReplyLength)
    throw ApiError(400, "A Discord reply can be at most 2,000 characters.", "reply_too_long");
  json board = ctx.boards.read_board(ctx.user_id, board_id);
  CardPlace place = require_card(board, ctx.body);
  std::string thread = discord::thread_for(*place.card, visibility);
  if (thread.empty())
    throw ApiError(409,
                   visibility == "private" ? "This card has no private Discord ticket."
                                           : "This card has no public Discord forum post.",
                   "no_discord_thread");
  // Has to stay ahead of the post, because up to here the thread id rests on the card alone.
  require_recorded_thread(ctx, thread, board_id, card_id);
  discord::Client client = discord_client(ctx);
  // Posted before the row is written, so the history holds no reply that Discord did not take, and
  // the row can carry Discord's time and message id.
  json message = with_discord([&] { return client.post_message(thread, reply); });
  json author = message.value("author", json::object());
  std::string name = text(author, "global_name");
  if (name.empty()) name = text(author, "username");
  std::string sent_at = text(message, "timestamp");
  pg::Result r;
  {
    // A timestamp that does not parse or an id that is not a snowflake is stored as null, so an
    // odd answer does not cost the row of a reply that is already sent.
    auto c = ctx.db.acquire();
    r = c->exec(
        {kOutbound,
         {ctx.user_id, board_id, card_id, visibility,
          discord::cut_utf16(discord::repair_utf8(name.empty() ? "Tambry" : name), 100), reply,
          discord::parse_iso_time(sent_at) ? pg::Value(sent_at) : pg::Value(),
          discord::is_snowflake(text(message, "id")) ? pg::Value(text(message, "id")) : pg::Value()}});
  }
  return {{"message", json::parse(r.get(0, 0))}};
}

}  // namespace tambry::intake
