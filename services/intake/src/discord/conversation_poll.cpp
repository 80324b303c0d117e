/*
 * Relays reporters' Discord replies into the database, one round at a time. The ticker runs
 * poll_due, which takes up to 25 due threads in one SQL statement and hands each to relay. That
 * fetches what follows the thread's last known message, stores it oldest first and then moves the
 * position on. Because the position moves only after the inserts, a failure part way leads to a
 * second read and not to a lost message. A newly stored reply on a private thread may also move
 * its card from the info container to review.
 */
#include "conversation_poll.hpp"

#include <algorithm>
#include <iostream>

#include "api_error.hpp"
#include "crypto.hpp"
#include "discord/access.hpp"
#include "discord/inbound_message.hpp"
#include "discord/snowflake.hpp"

namespace tambry::intake {

using nlohmann::json;

namespace {

// Also the mark of a full round: poll_due compares its row count with this number to decide
// whether more threads may be due.
constexpr int kThreadsPerRound = 25;
constexpr int kMessagesPerRead = 100;  // Discord's most; a busier thread continues on the next tick

// Threads of enabled, claimed connections with conversation sync on, not read within the tick.
constexpr const char* kTakeDue =
    "update public.discord_conversation_threads t set polled_at = now() from public.discord_channel_configs "
    "k "
    "where k.id = t.config_id and (t.user_id, t.thread_id) in ("
    "select c.user_id, c.thread_id from public.discord_conversation_threads c "
    "join public.discord_channel_configs f on f.id = c.config_id "
    "join public.discord_guild_claims g on g.user_id = f.user_id and g.guild_id = f.guild_id "
    "where f.enabled and f.conversation_sync_enabled and (c.polled_at is null or c.polled_at <= now() - "
    "make_interval(secs => $1::double precision)) "
    "order by c.polled_at nulls first limit $2::int for update of c skip locked) "
    "returning t.user_id::text, t.thread_id, t.board_id, t.card_id, t.visibility, t.last_message_id, "
    "k.auto_review_on_reply";

// A message that is already stored hits the conflict clause and returns no row, so the row count
// tells relay how many replies are new.
constexpr const char* kInsert =
    "insert into public.discord_conversation_messages (user_id, board_id, card_id, visibility, direction, "
    "author_name, body, attachments, discord_created_at, discord_message_id) values ($1::uuid, $2, $3, $4, "
    "'inbound', $5, $6, $7::jsonb, $8::timestamptz, $9) on conflict (user_id, discord_message_id) do nothing "
    "returning id";

constexpr const char* kAdvance =
    "update public.discord_conversation_threads set last_message_id = $3 where user_id = $1::uuid and "
    "thread_id = $2";

// One row of kTakeDue's returning list, filled by position in poll_due, so the order of the
// columns and of these fields must stay the same.
struct DueThread {
  std::string user_id, thread_id, board_id, card_id, visibility, last_message_id;
  bool auto_review = false;
};

// A reply to a request for information puts the card back in front of the team.
void move_to_review(const Context& ctx, const DueThread& t) {
  std::string now = discord::iso_time(discord::now_ms());
  // The function returns false when there is nothing to move: the board or a container is gone, or
  // the card has left info in the meantime.
  ctx.boards.update(t.user_id, [&](json& workspace) {
    json* board = BoardStore::find_board(workspace, t.board_id);
    json* info = board ? BoardStore::find_container(*board, "triage", "info") : nullptr;
    json* review = board ? BoardStore::find_container(*board, "triage", "review") : nullptr;
    if (!info || !review || !(*info)["cards"].is_array()) return false;
    auto& cards = (*info)["cards"];
    auto it = std::find_if(cards.begin(), cards.end(),
                           [&](const json& c) { return c.value("id", "") == t.card_id; });
    if (it == cards.end()) return false;
    // Copied before the erase, which destroys the element `it` points to.
    json card = *it;
    cards.erase(it);
    card.erase("moreInfoRequestedAt");
    if (!card.contains("activity") || !card["activity"].is_array()) card["activity"] = json::array();
    card["activity"].push_back({{"id", "activity_" + crypto::uuid_v4()},
                                {"text", "Moved to Needs Review: the reporter replied on Discord"},
                                {"createdAt", now}});
    if (!review->contains("cards") || !(*review)["cards"].is_array()) (*review)["cards"] = json::array();
    (*review)["cards"].push_back(std::move(card));
    return true;
  });
}

void relay(const Context& ctx, discord::Client& client, const DueThread& t) {
  json list = client.messages_after(t.thread_id, t.last_message_id, kMessagesPerRead);
  std::vector<const json*> oldest_first;
  for (const auto& m : list) oldest_first.push_back(&m);
  // later_id(b, a) holds when b is the newer one, which puts the lowest id first: 103, 101, 102
  // becomes 101, 102, 103.
  std::sort(oldest_first.begin(), oldest_first.end(), [](const json* a, const json* b) {
    return discord::later_id((*b)["id"].get<std::string>(), (*a)["id"].get<std::string>());
  });
  std::string newest = t.last_message_id;
  int stored = 0;
  for (const json* m : oldest_first) {
    std::string id = (*m)["id"].get<std::string>();
    if (!discord::is_snowflake(id) || !discord::later_id(id, t.last_message_id)) continue;
    // Moves on even for a message that inbound_message turns down below, since a thread ending in
    // such messages would otherwise fetch them again on later ticks. From last id 100, with 101
    // stored and 102 turned down, newest ends at 102.
    if (discord::later_id(id, newest)) newest = id;
    auto in = discord::inbound_message(*m);
    if (!in) continue;
    auto c = ctx.db.acquire();
    pg::Result r = c->exec(
        {kInsert,
         {t.user_id, t.board_id, t.card_id, t.visibility, in->author_name, in->body, in->attachments.dump(),
          in->discord_time.empty() ? pg::Value() : pg::Value(in->discord_time), in->id}});
    stored += r.rows();
  }
  // If an insert above throws, this is not reached and the old position stays. The next read
  // brings the same messages again, and kInsert drops those already stored.
  if (newest != t.last_message_id) {
    auto c = ctx.db.acquire();
    c->exec({kAdvance, {t.user_id, t.thread_id, newest}});
  }
  // Only rows added by this read count, so reading old replies again does not move the card a
  // second time.
  if (stored > 0 && t.visibility == "private" && t.auto_review) move_to_review(ctx, t);
}

}  // namespace

ConversationPoller::ConversationPoller(Services& services, std::chrono::milliseconds tick)
    : services_(services),
      tick_(tick),
      ticker_("conversation polling", tick, [this] { return poll_due(); }) {}

bool ConversationPoller::poll_due() {
  pg::Result due;
  {
    auto c = services_.db.acquire();
    // The query stamps polled_at before a thread is read, so one whose read fails waits a tick as
    // well. The tick goes in as seconds: 1500 ms becomes 1.5.
    due = c->exec({kTakeDue, {std::to_string(tick_.count() / 1000.0), std::to_string(kThreadsPerRound)}});
  }
  if (due.rows() == 0) return false;
  http::Request none;
  // No web request stands behind this context, so its body and user id are empty; relay takes the
  // owner from the thread's row instead.
  Context ctx{services_.settings, services_.db, services_.boards, services_.keys,
              services_.work,     none,         json::object(),   ""};
  discord::Client client = discord_client(ctx);
  for (int i = 0; i < due.rows(); ++i) {
    DueThread t{due.get(i, 0), due.get(i, 1), due.get(i, 2),       due.get(i, 3),
                due.get(i, 4), due.get(i, 5), due.get(i, 6) == "t"};
    // Caught per thread, because the rest of the round is already stamped and would have to wait
    // for a later tick if one failure ended the loop.
    try {
      relay(ctx, client, t);
    } catch (const discord::DiscordFailure& f) {
      // The thread is read again on a later tick; a deleted one keeps failing quietly in the log.
      std::cerr << "intake: Discord thread " << t.thread_id << " could not be read: " << f.what()
                << std::endl;
    } catch (const std::exception& e) {
      std::cerr << "intake: replies of Discord thread " << t.thread_id << " could not be stored: " << e.what()
                << std::endl;
    }
  }
  // A full round means more may be due at once; a short one waits for the next tick.
  return due.rows() == kThreadsPerRound;
}

}  // namespace tambry::intake
