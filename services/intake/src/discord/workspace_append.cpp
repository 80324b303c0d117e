#include "workspace_append.hpp"

#include <set>

#include "api_error.hpp"

namespace tambry::intake {

namespace {

// Path queries look into the stored workspace where it lies, where listing its boards would copy
// each one out whole (a board of thousands of cards, on every batch). Strict paths find nothing
// in a workspace of the wrong shape. $1 owner, $2 board, $3 stage.
constexpr const char* kShape =
    "select jsonb_path_exists(w.data, 'strict $.boards[*] ? (@.id == $b)', v, true), "
    "jsonb_path_exists(w.data, 'strict $.boards[*] ? (@.id == $b).triage[*] ? (@.id == $s)', v, true) "
    "from public.board_states w cross join lateral jsonb_build_object('b', $2::text, 's', $3::text) v "
    "where w.user_id = $1::uuid";

// The posts not imported before, recorded as imported: $1 owner, $2 connection, $3 board, $4 cards.
constexpr const char* kRecord =
    "insert into public.discord_imported_posts (user_id, thread_id, config_id, board_id, card_id) "
    "select $1::uuid, c->>'discordForumThreadId', $2::uuid, $3, c->>'id' from "
    "jsonb_array_elements($4::jsonb) c "
    "on conflict (user_id, thread_id) do nothing returning thread_id";

// $1 owner, $2 board, $3 stage, $4 cards: appended to the stage's cards in the row as it is now.
// The stage's cards are taken from the stage found, so the stored workspace is unpacked once for
// the search and once for the write, not again for every reference to the path.
constexpr const char* kAppend = R"SQL(
with target as (
  select array['boards', (b.i - 1)::text, 'triage', (s.i - 1)::text, 'cards'] as path,
         case when jsonb_typeof(s.v->'cards') = 'array' then s.v->'cards' else '[]' end as cards
  from public.board_states w
  cross join lateral jsonb_array_elements(w.data->'boards') with ordinality b(v, i)
  cross join lateral jsonb_array_elements(b.v->'triage') with ordinality s(v, i)
  where w.user_id = $1::uuid and b.v->>'id' = $2 and s.v->>'id' = $3
  limit 1
)
update public.board_states w
set data = jsonb_set(w.data, t.path, t.cards || $4::jsonb)
from target t
where w.user_id = $1::uuid
returning 1
)SQL";

// The batch rewrites the whole stored workspace, and the change capture copies it again: with
// thousands of cards most of a batch's time went into compressing those copies. LZ4 compresses
// them many times faster than the default; a server built without it keeps its default.
void prefer_fast_compression(pg::Connection& c) {
  c.exec("savepoint fast_compression");
  try {
    c.exec("set local default_toast_compression = lz4");
    c.exec("release savepoint fast_compression");
  } catch (const pg::Error&) {
    c.exec("rollback to savepoint fast_compression");
  }
}

}  // namespace

BoardShape board_shape(pg::Pool& db, const std::string& user_id, const std::string& board_id,
                       const std::string& stage_id) {
  auto c = db.acquire();
  pg::Result r = c->exec({kShape, {user_id, board_id, stage_id}});
  if (r.rows() == 0 || r.get(0, 0) != "t") return BoardShape::missing;
  return r.get(0, 1) == "t" ? BoardShape::ready : BoardShape::no_stage;
}

std::optional<std::size_t> append_cards(pg::Pool& db, const std::string& user_id,
                                        const std::string& config_id, const std::string& board_id,
                                        const std::string& stage_id, const nlohmann::json& cards) {
  auto c = db.acquire();
  c->exec("begin");
  try {
    c->exec({"select 1 from public.board_states where user_id = $1::uuid for update", {user_id}});
    prefer_fast_compression(*c);
    // The table decides which posts are new, so two instances importing the same posts at once
    // put each on the board once.
    pg::Result fresh = c->exec({kRecord, {user_id, config_id, board_id, dump_text(cards)}});
    std::set<std::string> new_posts;
    for (int i = 0; i < fresh.rows(); ++i) new_posts.insert(fresh.get(i, 0));
    nlohmann::json landing = nlohmann::json::array();
    for (const auto& card : cards)
      if (new_posts.count(card["discordForumThreadId"].get<std::string>())) landing.push_back(card);
    if (!landing.empty() &&
        c->exec({kAppend, {user_id, board_id, stage_id, dump_text(landing)}}).rows() == 0) {
      c->exec("rollback");  // the board or its stage went away meanwhile
      return std::nullopt;
    }
    c->exec("commit");
    return landing.size();
  } catch (...) {
    c->exec("rollback");
    throw;
  }
}

}  // namespace tambry::intake
