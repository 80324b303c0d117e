/*
 * Turns the posts of a Discord forum into cards on the owner's board, one batch per call, and
 * takes the handled tag off again when the forum is unlinked. Each call starts from the request's
 * cursor, scans one page and returns the next cursor, so the caller goes on while hasMore is true.
 * Two marks show that a post was handled: the tag on the post and a row in discord_imported_posts.
 * import_forum lands the cards first and tags afterwards, so a later run can make up for a failed
 * tag without a second card. Unlinking removes tags only; cards and rows stay.
 */
#include "forum_import.hpp"

#include <atomic>
#include <future>
#include <set>

#include "api_error.hpp"
#include "crypto.hpp"
#include "discord/access.hpp"
#include "discord/forum_scan.hpp"
#include "discord/post_card.hpp"
#include "discord/snowflake.hpp"
#include "discord/text.hpp"
#include "discord/workspace_append.hpp"

namespace tambry::intake {

using discord::json;

namespace {

struct Batch {
  std::size_t size;
  discord::Cursor cursor;
};

// A missing batchSize means the maximum, but an explicit null is refused because it is not a whole
// number. scanCursor may be missing or null, and both are parsed as empty text.
Batch read_batch(const json& body) {
  int size = kMaxBatchSize;
  if (body.contains("batchSize")) {
    if (!body["batchSize"].is_number_integer())
      throw ApiError(400, "batchSize must be a whole number.", "bad_request");
    size = body["batchSize"].get<int>();
  }
  if (size < 1 || size > kMaxBatchSize)
    throw ApiError(400, "batchSize must be 1 to " + std::to_string(kMaxBatchSize) + ".", "bad_request");
  std::string text;
  if (body.contains("scanCursor") && !body["scanCursor"].is_null()) {
    if (!body["scanCursor"].is_string()) throw ApiError(400, "scanCursor must be text.", "bad_request");
    text = body["scanCursor"].get<std::string>();
  }
  auto cursor = discord::parse_cursor(text);
  if (!cursor)
    throw ApiError(400, "scanCursor is not a cursor this server gave out. Start the import again.",
                   "bad_request");
  return {static_cast<std::size_t>(size), *cursor};
}

// Both entry points pass through here before they make a Discord client, so the intake mode and
// the claim on the server are checked ahead of any call.
ChannelConfig forum_config(Context& ctx) {
  ChannelConfig config = load_config(ctx);
  if (config.intake_mode != "forum_import" || config.forum_channel_id.empty())
    throw ApiError(400, "This Discord connection is not a forum import.", "not_forum_import");
  require_claim(ctx, config.guild_id);
  return config;
}

// The forum channel, checked to be a forum of the connection's server.
json load_forum(discord::Client& client, const ChannelConfig& config) {
  json forum = client.channel(config.forum_channel_id);
  // The server is compared as well as the type: the claim was checked for the connection's
  // guild_id, and the channel id alone does not show that the forum lies there.
  if (forum["type"] != static_cast<int>(discord::ChannelType::forum) ||
      forum.value("guild_id", "") != config.guild_id)
    throw ApiError(400, "The linked channel is not a forum of this Discord server.", "not_a_forum");
  // From here on available_tags is an array, which tag_id and ensure_tag count on when they loop
  // over it.
  if (!forum.contains("available_tags") || !forum["available_tags"].is_array())
    forum["available_tags"] = json::array();
  return forum;
}

// The name must match exactly, case included. The first match wins, and an empty result means that
// the forum has no such tag.
std::string tag_id(const json& forum, const std::string& name) {
  for (const auto& tag : forum["available_tags"])
    if (tag.is_object() && tag.value("name", "") == name && tag.contains("id") && tag["id"].is_string())
      return tag["id"].get<std::string>();
  return "";
}

// The handled tag's id, created on the forum when it has none yet.
std::string ensure_tag(discord::Client& client, json& forum, const std::string& name) {
  std::string id = tag_id(forum, name);
  if (!id.empty()) return id;
  // Discord allows 20 tags on a forum. With 19 there is room for this one; with 20 the patch is
  // not tried.
  if (forum["available_tags"].size() >= 20)
    throw ApiError(409, "The forum has 20 tags already. Remove one so Tambry can add “" + name + "”.",
                   "forum_tags_full");
  // The patch replaces the whole tag list, so the existing tags go along with their ids; one left
  // out would vanish from the forum.
  json tags = json::array();
  for (const auto& tag : forum["available_tags"]) tags.push_back({{"id", tag["id"]}, {"name", tag["name"]}});
  tags.push_back({{"name", name}});
  // Discord chooses the new tag's id, so its answer replaces the forum and is searched again. The
  // caller's object changes with it, and later lookups there see the new list.
  forum = client.patch_channel(forum["id"].get<std::string>(), {{"available_tags", tags}});
  id = tag_id(forum, name);
  if (id.empty())
    throw ApiError(502, "Discord did not add the “" + name + "” tag to the forum.", "discord_failed");
  return id;
}

json applied_tags(const json& thread) {
  return thread.contains("applied_tags") && thread["applied_tags"].is_array() ? thread["applied_tags"]
                                                                              : json::array();
}

bool has_tag(const json& thread, const std::string& id) {
  // An empty id stands for a tag that is not configured or not on the forum, so no post counts as
  // carrying it.
  if (id.empty()) return false;
  for (const auto& t : applied_tags(thread))
    if (t == id) return true;
  return false;
}

std::int64_t created_ms(const json& thread) {
  if (thread.contains("thread_metadata") && thread["thread_metadata"].is_object()) {
    const json& meta = thread["thread_metadata"];
    if (meta.contains("create_timestamp") && meta["create_timestamp"].is_string())
      if (auto ms = discord::parse_iso_time(meta["create_timestamp"].get<std::string>())) return *ms;
  }
  // Without a readable creation time the thread's snowflake id supplies it. If that fails too the
  // result is 0, the start of 1970, which an import limited by days treats as too old.
  return discord::snowflake_time_ms(thread["id"].get<std::string>()).value_or(0);
}

std::string thread_title(const json& thread) {
  return discord::cut_utf16(discord::repair_utf8(thread.value("name", "")), 60, true);
}

std::set<std::string> imported_already(Context& ctx, const std::vector<std::string>& ids) {
  std::set<std::string> found;
  if (ids.empty()) return found;
  // The ids travel as one JSON array in a single parameter, so the query text is the same for any
  // batch size.
  json list = ids;
  auto c = ctx.db.acquire();
  pg::Result r =
      c->exec({"select thread_id from public.discord_imported_posts where user_id = $1::uuid and "
               "thread_id in (select jsonb_array_elements_text($2::jsonb))",
               {ctx.user_id, list.dump()}});
  for (int i = 0; i < r.rows(); ++i) found.insert(r.get(i, 0));
  return found;
}

// Gives the stage's card list and creates whatever is missing on the way to it. The reference
// points into `board` and holds only until its stages are changed.
json& raw_intake(json& board, const std::string& stage_id) {
  if (!board.contains("triage") || !board["triage"].is_array()) board["triage"] = json::array();
  json* stage = BoardStore::find_container(board, "triage", stage_id);
  if (!stage) {
    board["triage"].push_back(
        {{"id", stage_id}, {"name", "Raw Intake"}, {"accent", "blue"}, {"cards", json::array()}});
    // Taken after the push, which may move the stages in memory.
    stage = &board["triage"].back();
  }
  if (!stage->contains("cards") || !(*stage)["cards"].is_array()) (*stage)["cards"] = json::array();
  return (*stage)["cards"];
}

void collect_thread_ids(const json& containers, std::set<std::string>& ids) {
  if (!containers.is_array()) return;
  for (const auto& c : containers) {
    if (!c.is_object() || !c.contains("cards") || !c["cards"].is_array()) continue;
    for (const auto& card : c["cards"])
      if (card.is_object() && card.contains("discordForumThreadId") &&
          card["discordForumThreadId"].is_string())
        ids.insert(card["discordForumThreadId"].get<std::string>());
  }
}

// Three collections are searched, since a card may have been moved out of the intake stage after
// its import.
std::set<std::string> board_thread_ids(const json& board) {
  std::set<std::string> ids;
  for (const char* collection : {"lists", "triage", "suggestions"})
    if (board.contains(collection)) collect_thread_ids(board[collection], ids);
  return ids;
}

// Adds Tracked to a post; a warning text when it cannot.
std::optional<std::string> tag_post(discord::Client& client, const json& thread, const std::string& tracked) {
  json tags = applied_tags(thread);
  // Discord takes at most five tags on a post, so a sixth is reported and not sent.
  if (tags.size() >= 5)
    return "“" + thread_title(thread) + "” has five tags already, so Tracked could not be added.";
  // Added to the tags the post already has, because the patch replaces the whole set.
  tags.push_back(tracked);
  try {
    client.patch_channel(thread["id"].get<std::string>(), {{"applied_tags", tags}});
  } catch (const discord::DiscordFailure& f) {
    // Returned and not thrown: an exception would make each_in_parallel stop the batch, although
    // the cards have landed by then.
    return "“" + thread_title(thread) + "” could not be tagged: " + f.what();
  }
  return std::nullopt;
}

// Discord calls for the posts of a batch go a few at a time: one post's calls do not wait on
// another's, and the bot stays well inside Discord's per-route limits. Each of the few workers
// takes the next post as soon as its last call is answered, so one slow answer holds up only its
// own worker.
constexpr std::size_t kParallelCalls = 8;

// Results keep the order of the input whichever call ends first, since a worker writes only to the
// index it drew. That takes no lock, but `work` runs on several threads at once and must not
// change shared data unguarded. Result must not be bool, because std::vector<bool> packs its
// elements together.
template <class Result, class Work>
std::vector<Result> each_in_parallel(std::size_t count, Work work) {
  std::vector<Result> results(count);
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    // fetch_add gives out each index once. With 20 posts, 8 workers draw 0 to 7 and the first to
    // finish draws 8; a draw of 20 or more ends its worker.
    for (std::size_t i; (i = next.fetch_add(1)) < count;) {
      try {
        results[i] = work(i);
      } catch (...) {
        next = count;  // a failed call fails the batch: the other workers take no more posts
        throw;
      }
    }
  };
  std::vector<std::future<void>> running;
  for (std::size_t w = 0; w < std::min(count, kParallelCalls); ++w)
    running.push_back(std::async(std::launch::async, worker));
  for (auto& r : running) r.wait();  // none outlives the batch, even when one failed
  // get throws a worker's exception again on this thread, so results are returned only when no
  // call failed.
  for (auto& r : running) r.get();
  return results;
}

// Puts the cards on the board: in the database when the stage is there, else (a board stored
// without it) through the workspace store, which adds the stage.
std::size_t land_cards(Context& ctx, const ChannelConfig& config, const std::string& stage_id,
                       const json& cards) {
  // A value, even 0, means that the append was made; only an empty optional leads on to the
  // workspace store.
  if (auto appended = append_cards(ctx.db, ctx.user_id, config.id, config.board_id, stage_id, cards))
    return *appended;
  std::size_t imported = 0;
  ctx.boards.update(ctx.user_id, [&](json& workspace) {
    json* target = BoardStore::find_board(workspace, config.board_id);
    if (!target) throw ApiError(404, "This board is not in your synced workspace.", "board_not_found");
    std::set<std::string> present = board_thread_ids(*target);  // another instance may have won the race
    json& raw = raw_intake(*target, stage_id);
    // Set back at the start of the function, so a repeated run on a newly read workspace would not
    // add to an earlier count.
    imported = 0;
    for (const auto& card : cards)
      if (!present.count(card["discordForumThreadId"].get<std::string>())) {
        raw.push_back(card);
        ++imported;
      }
    return imported > 0;
  });
  // Reached once the board update has returned. If the board is missing, the throw above ends the
  // call before a post is marked as imported.
  json rows = json::array();
  for (const auto& card : cards)
    rows.push_back({{"thread_id", card["discordForumThreadId"]}, {"card_id", card["id"]}});
  auto c = ctx.db.acquire();
  c->exec(
      {"insert into public.discord_imported_posts (user_id, thread_id, config_id, board_id, card_id) "
       "select $1::uuid, r->>'thread_id', $2::uuid, $3, r->>'card_id' from jsonb_array_elements($4::jsonb) r "
       "on conflict (user_id, thread_id) do nothing",
       {ctx.user_id, config.id, config.board_id, rows.dump()}});
  return imported;
}

}  // namespace

json import_forum(Context& ctx) {
  Batch batch = read_batch(ctx.body);
  ChannelConfig config = forum_config(ctx);
  std::string stage_id = config.triage_stage_id.empty() ? "raw" : config.triage_stage_id;
  // Refused before any Discord work.
  if (board_shape(ctx.db, ctx.user_id, config.board_id, stage_id) == BoardShape::missing)
    throw ApiError(404, "This board is not in your synced workspace.", "board_not_found");

  discord::Client client = discord_client(ctx);
  return with_discord([&] {
    json forum = load_forum(client, config);
    std::string tracked = ensure_tag(client, forum, config.handled_tag_name);
    // Looked up after ensure_tag, which may have replaced the forum's tag list. An excluded tag
    // the forum does not have gives an empty id and excludes nothing.
    std::string excluded = config.excluded_tag_name.empty() ? "" : tag_id(forum, config.excluded_tag_name);
    std::optional<std::int64_t> oldest;
    // Widened before the multiplication: 30 days are 2,592,000,000 ms, more than a 32-bit int can
    // hold.
    if (!config.import_all)
      oldest = discord::now_ms() - static_cast<std::int64_t>(config.import_days) * 86400000;

    discord::ScanPage page = discord::scan_forum(client, config.guild_id, config.forum_channel_id,
                                                 batch.cursor, batch.size, oldest);
    std::vector<std::string> ids;
    for (const auto& t : page.threads) ids.push_back(t["id"].get<std::string>());
    std::set<std::string> known = imported_already(ctx, ids);

    std::vector<json> to_import, to_retag;
    std::size_t processed = 0;
    // Say a page holds 10 posts: 1 excluded, 1 too old, 3 tagged, 2 known but untagged and 3 new.
    // Then scanned is 10 and processed 8, the 3 new ones become cards, and 5 are tagged. A known
    // post without the tag gets only the tag.
    for (const auto& t : page.threads) {
      if (has_tag(t, excluded) || (oldest && created_ms(t) < *oldest)) continue;
      ++processed;
      if (has_tag(t, tracked)) continue;
      (known.count(t["id"].get<std::string>()) ? to_retag : to_import).push_back(t);
    }

    // A failure other than 404 ends the call here, before any card lands, so the same cursor can
    // be tried again.
    auto starters =
        each_in_parallel<std::optional<json>>(to_import.size(), [&](std::size_t i) -> std::optional<json> {
          const std::string& id = to_import[i]["id"].get_ref<const std::string&>();
          try {
            // A forum post's starter message has the same id as its thread, so one id serves as
            // both channel and message.
            return client.message(id, id);
          } catch (const discord::DiscordFailure& f) {
            if (f.status != 404) throw;  // a deleted starter message leaves the title alone
          }
          return std::nullopt;
        });
    std::string now = discord::iso_time(discord::now_ms());
    json cards = json::array();
    // to_import and starters run in step: index i is the same post in both.
    for (std::size_t i = 0; i < to_import.size(); ++i)
      cards.push_back(discord::card_from_post(
          {config.guild_id, config.forum_channel_id, &to_import[i], starters[i] ? &*starters[i] : nullptr},
          "card_" + crypto::uuid_v4(), "activity_" + crypto::uuid_v4(), now));

    std::size_t imported = 0;
    if (!cards.empty()) {
      imported = land_cards(ctx, config, stage_id, cards);
    }

    // The tag makes later scans pass a post over, so it is set only after land_cards has returned.
    // Set earlier, a failed landing would leave a tagged post without a card. The pointers hold
    // because neither list changes any more.
    std::vector<const json*> to_tag;
    for (const auto* list : {&to_import, &to_retag})
      for (const auto& t : *list) to_tag.push_back(&t);
    auto outcomes = each_in_parallel<std::optional<std::string>>(
        to_tag.size(), [&](std::size_t i) { return tag_post(client, *to_tag[i], tracked); });
    json warnings = json::array();
    std::size_t tagged = 0;
    for (const auto& warning : outcomes) {
      if (warning)
        warnings.push_back(*warning);
      else
        ++tagged;
    }
    {
      // Also reached when the page had nothing to import, so the time marks the last call that got
      // this far and not the last new card.
      auto c = ctx.db.acquire();
      c->exec(
          {"update public.discord_channel_configs set last_import_at = now() where id = $1::uuid and user_id "
           "= $2::uuid",
           {config.id, ctx.user_id}});
    }
    // While more pages follow, the number of posts left is not known and remaining is null; it is
    // 0 once the scan has reached the end.
    return json{{"imported", imported},           {"tagged", tagged},
                {"processed", processed},         {"scanned", page.threads.size()},
                {"warnings", warnings},           {"hasMore", page.has_more},
                {"nextCursor", page.next_cursor}, {"remaining", page.has_more ? json(nullptr) : json(0)}};
  });
}

json unassociate_forum(Context& ctx) {
  Batch batch = read_batch(ctx.body);
  ChannelConfig config = forum_config(ctx);
  {
    // Automatic import stops at once, before any tag is touched.
    auto c = ctx.db.acquire();
    c->exec(
        {"update public.discord_channel_configs set auto_import_enabled = false, updated_at = now() "
         "where id = $1::uuid and user_id = $2::uuid",
         {config.id, ctx.user_id}});
  }
  discord::Client client = discord_client(ctx);
  return with_discord([&] {
    json forum = load_forum(client, config);
    std::string tracked = tag_id(forum, config.handled_tag_name);
    // Without the tag on the forum no post can carry it, so the answer ends the caller's loop at
    // once.
    if (tracked.empty()) return json{{"removed", 0}, {"scanned", 0}, {"hasMore", false}, {"nextCursor", ""}};
    // No age limit here, so posts older than the import's day limit lose the tag too.
    discord::ScanPage page = discord::scan_forum(client, config.guild_id, config.forum_channel_id,
                                                 batch.cursor, batch.size, std::nullopt);
    std::size_t removed = 0;
    for (const auto& t : page.threads) {
      if (!has_tag(t, tracked)) continue;
      // The patch sets the full list, so the other tags are sent back: a post with A, the handled
      // tag and B keeps A and B.
      json kept = json::array();
      for (const auto& id : applied_tags(t))
        if (id != tracked) kept.push_back(id);
      // A failure here ends the call. Posts already done stay done, and a repeat with the same
      // cursor passes over them because they no longer have the tag.
      client.patch_channel(t["id"].get<std::string>(), {{"applied_tags", kept}});
      ++removed;
    }
    return json{{"removed", removed},
                {"scanned", page.threads.size()},
                {"hasMore", page.has_more},
                {"nextCursor", page.next_cursor}};
  });
}

}  // namespace tambry::intake
