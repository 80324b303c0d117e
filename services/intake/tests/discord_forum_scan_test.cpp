/*
 * Covers reading a forum in pages: cursor text, the filtering of active threads, and the walk from
 * active into archived posts. A cursor starting with "a:" continues after an active thread id, and
 * one starting with "r:" continues in the archive before a timestamp. The walk runs against queued
 * replies, and the request paths are recorded to show which page was asked for.
 */
#include <gtest/gtest.h>

#include <deque>

#include "discord/forum_scan.hpp"
#include "discord/snowflake.hpp"

namespace {

using namespace tambry::discord;

TEST(DiscordForumScan, ReadsOnlyCursorsItGaveOut) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {{"", true},
               {"a:1589140047121088514", true},
               {"r:", true},
               {"r:2027-01-03T04:35:12.064000+00:00", true},
               {"a:", false},
               {"a:12x", false},
               {"r:yesterday", false},
               {"x:1", false},
               {"a1", false},
               {"a:" + std::string(70, '1'), false}};
  for (const auto& c : cases) {
    auto cursor = parse_cursor(c.text);
    EXPECT_EQ(cursor.has_value(), c.valid) << c.text;
    // Valid cursors must come back from format_cursor unchanged. The empty text, which starts a
    // scan from the beginning, is left out of this comparison.
    if (cursor && !c.text.empty()) {
      EXPECT_EQ(format_cursor(*cursor), c.text);
    }
  }
}

// Ids are compared by value, so 99 comes before 100 and 1000; as plain text it would sort last.
// Thread 101 is dropped because its parent is another channel, and the thread named by the cursor
// is itself excluded.
TEST(DiscordForumScan, KeepsTheForumsActiveThreadsInIdOrderAfterTheCursor) {
  json active = {{"threads",
                  {{{"id", "100"}, {"parent_id", "9"}},
                   {{"id", "99"}, {"parent_id", "9"}},
                   {{"id", "1000"}, {"parent_id", "9"}},
                   {{"id", "101"}, {"parent_id", "8"}}}}};
  auto ids = [](const std::vector<json>& threads) {
    std::vector<std::string> out;
    for (const auto& t : threads) out.push_back(t["id"]);
    return out;
  };
  EXPECT_EQ(ids(forum_threads_after(active, "9", "")), (std::vector<std::string>{"99", "100", "1000"}));
  EXPECT_EQ(ids(forum_threads_after(active, "9", "99")), (std::vector<std::string>{"100", "1000"}));
  EXPECT_EQ(ids(forum_threads_after(active, "9", "1000")), std::vector<std::string>{});
}

// Active threads first, then archived pages, with has_more and the cursor carried between them.
TEST(DiscordForumScan, WalksActiveThenArchivedPosts) {
  // The client's callback refers to this queue, so assigning new replies further down rescripts
  // the same client.
  std::deque<HttpReply> replies = {
      {200, R"({"threads":[{"id":"5","parent_id":"9"},{"id":"6","parent_id":"9"}],"members":[]})", ""},
      {200,
       R"({"threads":[{"id":"3","thread_metadata":{"archive_timestamp":"2027-01-02T00:00:00+00:00"}},)"
       R"({"id":"2","thread_metadata":{"archive_timestamp":"2027-01-01T00:00:00+00:00"}}],"has_more":true})",
       ""}};
  std::vector<std::string> paths;
  Client client(
      [&](const HttpCall& c) {
        paths.push_back(c.path);
        HttpReply r = replies.front();
        replies.pop_front();
        return r;
      },
      [](std::chrono::milliseconds) {});
  // Of the 4 posts wanted, the active list supplies 2, so the archive is asked for limit=2. The
  // next cursor is the archive timestamp of the last post returned, thread 2.
  ScanPage page = scan_forum(client, "1", "9", Cursor{}, 4, std::nullopt);
  ASSERT_EQ(page.threads.size(), 4u);
  EXPECT_TRUE(page.has_more);
  EXPECT_EQ(page.next_cursor, "r:2027-01-01T00:00:00+00:00");
  EXPECT_EQ(paths[1], "/channels/9/threads/archived/public?limit=2");

  // An archived post older than the date limit ends the walk.
  replies = {
      {200,
       R"({"threads":[{"id":"2","thread_metadata":{"archive_timestamp":"2026-01-01T00:00:00+00:00"}}],)"
       R"("has_more":true})",
       ""}};
  // An "r:" cursor goes straight to the archive, so one reply is enough and the whole limit of 4
  // is requested. The post from January 2026 lies before the June limit: it is left out, and
  // has_more is false although Discord reported more.
  ScanPage old = scan_forum(client, "1", "9", *parse_cursor("r:2027-01-01T00:00:00+00:00"), 4,
                            *parse_iso_time("2026-06-01T00:00:00Z"));
  EXPECT_TRUE(old.threads.empty());
  EXPECT_FALSE(old.has_more);
  // The colons and the plus sign are percent-encoded; a bare plus in a query is commonly read as a
  // space, which would spoil the offset.
  EXPECT_EQ(paths.back(),
            "/channels/9/threads/archived/public?limit=4&before=2027-01-01T00%3A00%3A00%2B00%3A00");
}

}  // namespace
