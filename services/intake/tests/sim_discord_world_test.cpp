/*
 * Checks how the simulated Discord world lists threads. A Forum fixture fills a fresh world with
 * one guild, one forum and six posts at fixed times, so the expected pages can be written out by
 * name. The tests then page through the archived threads, move posts between the archived and
 * active listings, and reset the world.
 */
#include <gtest/gtest.h>

#include "discord/snowflake.hpp"
#include "world.hpp"

namespace {

using namespace tambry;
using sim::json;

constexpr std::int64_t kStart = 1767225600000;  // the first post's creation (and archive) time

// Keeps the listing's order, so comparing names also checks the sorting. The "threads" array must
// be present even when it is empty.
std::vector<std::string> names(const json& list) {
  std::vector<std::string> out;
  for (const auto& t : list["threads"]) out.push_back(t["name"]);
  return out;
}

// A forum with archived posts P1 … P5 a second apart and the open post Open, made last.
struct Forum {
  sim::World world;
  std::string guild_id, forum_id;
  std::map<std::string, std::string> ids;

  Forum() {
    sim::DiscordError error{};
    guild_id = world.add_guild({{"name", "Guild"}})["id"];
    forum_id = (*world.add_channel(guild_id, {{"type", 15}, {"name", "bugs"}}, error))["id"];
    for (int i = 1; i <= 6; ++i) {
      std::string name = i == 6 ? "Open" : "P" + std::to_string(i);
      json post = {{"title", name}, {"archived", i < 6}, {"created_at", discord::iso_time(at(i))}};
      ids[name] = (*world.add_post(forum_id, post, error))["id"];
    }
  }
  // Times are in milliseconds: at(4) is kStart + 3000.
  static std::int64_t at(int post) { return kStart + (post - 1) * 1000; }
  // A failed ASSERT here leaves only this helper; the calling test carries on.
  void archive(const std::string& name, bool archived) {
    sim::DiscordError error{};
    ASSERT_TRUE(world.patch_channel(ids[name], {{"archived", archived}}, error)) << error.message;
  }
};

// The cursor is exclusive: before at(4) with limit 2 come P3 and P2, and P1 remains, so has_more
// is true. Before at(3) the page is also full, but nothing is left, so has_more is false.
TEST(SimDiscordWorld, PagesArchivedThreadsNewestFirstFromBeforeTheCursor) {
  Forum f;
  struct Case {
    std::optional<std::int64_t> before;
    std::size_t limit;
    std::vector<std::string> threads;
    bool has_more;
  } cases[] = {{std::nullopt, 2, {"P5", "P4"}, true},
               {Forum::at(4), 2, {"P3", "P2"}, true},
               {Forum::at(3), 2, {"P2", "P1"}, false},
               {Forum::at(1), 2, {}, false},
               {std::nullopt, 10, {"P5", "P4", "P3", "P2", "P1"}, false}};
  for (const auto& c : cases) {
    json page = f.world.archived_threads(f.forum_id, c.before, c.limit);
    EXPECT_EQ(names(page), c.threads) << c.before.value_or(0);
    EXPECT_EQ(page["has_more"], c.has_more) << c.before.value_or(0);
  }
  // A guild id in place of a forum id gives an empty list.
  EXPECT_EQ(names(f.world.archived_threads(f.guild_id, std::nullopt, 10)), std::vector<std::string>{});
}

TEST(SimDiscordWorld, ArchivingOrReopeningAThreadMovesItBetweenTheListings) {
  Forum f;
  EXPECT_EQ(names(f.world.active_threads(f.guild_id)), std::vector<std::string>{"Open"});

  f.archive("P5", false);
  f.archive("Open", true);
  EXPECT_EQ(names(f.world.active_threads(f.guild_id)), std::vector<std::string>{"P5"});
  // With P5 reopened, the second place falls to P4. The extra parentheses keep the macro from
  // splitting its arguments at the comma in the braces.
  EXPECT_EQ(names(f.world.archived_threads(f.forum_id, std::nullopt, 2)),
            (std::vector<std::string>{"Open", "P4"}));

  // The fixture still holds the old ids after the reset, and listing by them gives empty results.
  f.world.reset();
  EXPECT_EQ(names(f.world.active_threads(f.guild_id)), std::vector<std::string>{});
  EXPECT_EQ(names(f.world.archived_threads(f.forum_id, std::nullopt, 10)), std::vector<std::string>{});
}

}  // namespace
