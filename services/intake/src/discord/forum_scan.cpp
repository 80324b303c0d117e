/*
 * Turns cursor text into a phase and a position, takes one page of posts from there, and writes
 * the cursor for the page after it. The guild's active threads are filtered to the forum and
 * sorted by id before a slice is taken. Room they leave in the batch is filled from the archive,
 * so one page can hold both kinds.
 */
#include "forum_scan.hpp"

#include <algorithm>

#include "snowflake.hpp"

namespace tambry::discord {

namespace {

// Snowflakes compare as numbers: a shorter one is smaller.
bool id_less(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::string archive_time(const json& thread) {
  if (!thread.contains("thread_metadata") || !thread["thread_metadata"].is_object()) return "";
  const json& meta = thread["thread_metadata"];
  return meta.contains("archive_timestamp") && meta["archive_timestamp"].is_string()
             ? meta["archive_timestamp"].get<std::string>()
             : "";
}

}  // namespace

std::optional<Cursor> parse_cursor(const std::string& text) {
  if (text.empty()) return Cursor{};
  if (text.size() > 64 || text.size() < 2 || text[1] != ':') return std::nullopt;
  std::string position = text.substr(2);
  if (text[0] == 'a' && is_snowflake(position)) return Cursor{Cursor::Phase::active, position};
  // The position may be empty here: "r:" is the start of the archive, where a walk stands once its
  // active threads are used up.
  if (text[0] == 'r' && (position.empty() || parse_iso_time(position)))
    return Cursor{Cursor::Phase::archived, position};
  return std::nullopt;
}

std::string format_cursor(const Cursor& cursor) {
  return (cursor.phase == Cursor::Phase::active ? "a:" : "r:") + cursor.position;
}

std::vector<json> forum_threads_after(const json& active, const std::string& forum_id,
                                      const std::string& after) {
  std::vector<json> threads;
  for (const auto& t : active["threads"]) {
    if (!t.contains("parent_id") || t["parent_id"] != forum_id) continue;
    const std::string& id = t["id"].get_ref<const std::string&>();
    // The comparison is strict, so the previous page's last thread is not sent twice, and the walk
    // resumes correctly even if that thread has left the active list.
    if (after.empty() || id_less(after, id)) threads.push_back(t);
  }
  std::sort(threads.begin(), threads.end(), [](const json& a, const json& b) {
    return id_less(a["id"].get_ref<const std::string&>(), b["id"].get_ref<const std::string&>());
  });
  return threads;
}

ScanPage scan_forum(Client& client, const std::string& guild_id, const std::string& forum_id,
                    const Cursor& from, std::size_t batch, std::optional<std::int64_t> oldest_ms) {
  ScanPage page;
  Cursor at = from;
  if (at.phase == Cursor::Phase::active) {
    std::vector<json> active = forum_threads_after(client.active_threads(guild_id), forum_id, at.position);
    std::size_t take = std::min(batch, active.size());
    page.threads.assign(active.begin(), active.begin() + static_cast<std::ptrdiff_t>(take));
    if (active.size() > take) {
      page.has_more = true;
      page.next_cursor = format_cursor({Cursor::Phase::active, page.threads.back()["id"].get<std::string>()});
      return page;
    }
    at = {Cursor::Phase::archived, ""};
  }
  std::size_t room = batch - page.threads.size();
  // With a batch of 50 and exactly 50 active threads left, the archive has not been asked yet, so
  // the page reports more and points at its start.
  if (room == 0) {
    page.has_more = true;
    page.next_cursor = format_cursor(at);
    return page;
  }
  // A batch of 50 with 20 active threads asks for 30; 100 is the most Discord returns per request.
  json archived =
      client.archived_threads(forum_id, at.position, static_cast<int>(std::min<std::size_t>(room, 100)));
  std::string last_time;
  bool reached_oldest = false;
  for (const auto& t : archived["threads"]) {
    std::string time = archive_time(t);
    auto ms = parse_iso_time(time);
    if (!ms) throw DiscordFailure(0, 0, "Discord sent an archived post without its archive time.");
    // A post archived exactly at the limit is still kept. Active threads are not tested against
    // it.
    if (oldest_ms && *ms < *oldest_ms) {
      reached_oldest = true;
      break;
    }
    page.threads.push_back(t);
    last_time = time;
  }
  // If no archived post was kept, an empty time would send the walk back to the archive's start,
  // so it ends instead.
  if (archived["has_more"].get<bool>() && !reached_oldest && !last_time.empty()) {
    page.has_more = true;
    page.next_cursor = format_cursor({Cursor::Phase::archived, last_time});
  }
  return page;
}

}  // namespace tambry::discord
