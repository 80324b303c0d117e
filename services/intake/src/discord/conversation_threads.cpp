/*
 * Keeps the record of which Discord threads belong to which of an owner's cards, and answers
 * lookups against it. A thread counts as known through either of two tables, imported posts or
 * conversation threads, and a lookup has to match owner, thread, board and card together. New rows
 * come from record_thread for a single thread or from record_imported_posts in bulk; both leave an
 * existing row alone, so they can be repeated.
 */
#include "conversation_threads.hpp"

#include "api_error.hpp"

namespace tambry::intake {

namespace {

// The join on guild claims drops a connection once the owner's claim on its server is gone.
// claimed_connections reads the columns by position and leaves out the empty texts that stand for
// a missing ticket or forum channel.
constexpr const char* kConnections =
    "select k.id::text, k.guild_id, k.board_id, k.report_channel_id, coalesce(k.ticket_channel_id, ''), "
    "coalesce(k.forum_channel_id, '') from public.discord_channel_configs k join public.discord_guild_claims "
    "g "
    "on g.user_id = k.user_id and g.guild_id = k.guild_id where k.user_id = $1::uuid and k.enabled";

// All four values must match, so a thread recorded for one card does not open it to another card
// that carries the same thread id.
constexpr const char* kRecorded =
    "select exists (select 1 from public.discord_imported_posts where user_id = $1::uuid and thread_id = $2 "
    "and board_id = $3 and card_id = $4) or exists (select 1 from public.discord_conversation_threads where "
    "user_id = $1::uuid and thread_id = $2 and board_id = $3 and card_id = $4)";

constexpr const char* kAllRecorded =
    "select thread_id, board_id, card_id from public.discord_imported_posts where user_id = $1::uuid union "
    "select thread_id, board_id, card_id from public.discord_conversation_threads where user_id = $1::uuid";

// An owner has one row per thread. A thread already recorded for one card is not taken over by a
// second: the conflict returns no row, and record_thread answers false.
constexpr const char* kRecord =
    "insert into public.discord_conversation_threads (user_id, thread_id, config_id, board_id, card_id, "
    "visibility, last_message_id) values ($1::uuid, $2, $3::uuid, $4, $5, $6, $7) "
    "on conflict (user_id, thread_id) do nothing returning thread_id";

// Replies are read from the post itself on: its id is its starter message's, so the report is not
// relayed back as a reply.
constexpr const char* kRecordImported =
    "insert into public.discord_conversation_threads (user_id, thread_id, config_id, board_id, card_id, "
    "visibility, last_message_id) select p.user_id, p.thread_id, p.config_id, p.board_id, p.card_id, "
    "'public', "
    "p.thread_id from public.discord_imported_posts p where p.user_id = $1::uuid and p.config_id is not null "
    "on conflict (user_id, thread_id) do nothing returning thread_id";

// "forum_import_123" gives "123", while a plain id passes through unchanged.
std::string without_import_prefix(const std::string& channel) {
  const std::string prefix = "forum_import_";
  return channel.starts_with(prefix) ? channel.substr(prefix.size()) : channel;
}

}  // namespace

std::vector<discord::ConnectionChannels> claimed_connections(pg::Pool& db, const std::string& user_id) {
  pg::Result r;
  {
    auto c = db.acquire();
    r = c->exec({kConnections, {user_id}});
  }
  std::vector<discord::ConnectionChannels> out;
  for (int i = 0; i < r.rows(); ++i) {
    discord::ConnectionChannels one{r.get(i, 0), r.get(i, 1), r.get(i, 2), {}};
    for (const std::string& channel : {without_import_prefix(r.get(i, 3)), r.get(i, 4), r.get(i, 5)})
      if (!channel.empty()) one.channel_ids.push_back(channel);
    out.push_back(std::move(one));
  }
  return out;
}

bool thread_recorded(pg::Pool& db, const std::string& user_id, const std::string& thread_id,
                     const std::string& board_id, const std::string& card_id) {
  auto c = db.acquire();
  pg::Result r = c->exec({kRecorded, {user_id, thread_id, board_id, card_id}});
  // The exists query answers with one row either way, so the value itself has to be read;
  // PostgreSQL writes a true boolean as "t".
  return r.rows() == 1 && r.get(0, 0) == "t";
}

std::string recorded_key(const std::string& thread_id, const std::string& board_id,
                         const std::string& card_id) {
  // The line breaks keep the parts apart: without them thread 12 on board 3 and thread 1 on board
  // 23 would give the same key. Lookups in the set from recorded_threads must build their keys
  // here too.
  return thread_id + '\n' + board_id + '\n' + card_id;
}

std::set<std::string> recorded_threads(pg::Pool& db, const std::string& user_id) {
  pg::Result r;
  {
    auto c = db.acquire();
    r = c->exec({kAllRecorded, {user_id}});
  }
  std::set<std::string> keys;
  for (int i = 0; i < r.rows(); ++i) keys.insert(recorded_key(r.get(i, 0), r.get(i, 1), r.get(i, 2)));
  return keys;
}

void require_recorded_thread(const Context& ctx, const std::string& thread_id, const std::string& board_id,
                             const std::string& card_id) {
  // What the card says is not enough: the match is made against the stored tables, for the owner
  // in the context.
  if (thread_recorded(ctx.db, ctx.user_id, thread_id, board_id, card_id)) return;
  throw ApiError(403,
                 "This card's Discord thread is not in a channel of your linked Discord servers, so Tambry "
                 "will not post there. Link the card's server in the Triage Bridge, or remove the thread "
                 "from the card.",
                 "discord_thread_unknown");
}

bool record_thread(pg::Pool& db, const std::string& user_id, const std::string& thread_id,
                   const discord::ConnectionChannels& connection, const std::string& card_id,
                   const std::string& visibility, const std::string& last_message_id) {
  // last_message_id sets where relaying starts: the poller stores only messages after it, so
  // earlier talk in the thread is not relayed.
  auto c = db.acquire();
  pg::Result r = c->exec({kRecord,
                          {user_id, thread_id, connection.config_id, connection.board_id, card_id, visibility,
                           last_message_id}});
  return r.rows() == 1;
}

// Counts only the rows this call adds, so a second call with no new imports gives 0. Posts without
// a config_id are passed over; the poller needs that column to find a thread's connection.
int record_imported_posts(pg::Pool& db, const std::string& user_id) {
  auto c = db.acquire();
  return c->exec({kRecordImported, {user_id}}).rows();
}

}  // namespace tambry::intake
