// The cache of verified tokens: an entry is never used at or after its end, a key must match
// exactly, and the map never grows past its capacity.
#include <gtest/gtest.h>

#include "expiring_cache.hpp"

namespace tambry::cloud {
namespace {

TEST(ExpiringCache, AnswersOnlyForTheExactKeyBeforeItsEnd) {
  ExpiringCache<int> cache(8);
  cache.remember("token-a", 1, 100.0, 50.0);
  struct Case {
    const char* key;
    double now;
    std::optional<int> expected;
  };
  for (const Case& c :
       {Case{"token-a", 50.0, 1}, Case{"token-a", 99.0, 1}, Case{"token-A", 50.0, std::nullopt},
        Case{"token-", 50.0, std::nullopt}, Case{"token-a", 100.0, std::nullopt},
        Case{"token-a", 50.0, std::nullopt}})  // the ended entry was dropped
    EXPECT_EQ(cache.find(c.key, c.now), c.expected) << c.key << " at " << c.now;
}

TEST(ExpiringCache, KeepsNothingThatHasAlreadyEnded) {
  ExpiringCache<int> cache(8);
  cache.remember("late", 1, 10.0, 10.0);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.find("late", 5.0), std::nullopt);
}

TEST(ExpiringCache, StaysWithinItsCapacityDroppingEndedEntriesFirst) {
  ExpiringCache<int> cache(3);
  cache.remember("ends-soon", 1, 20.0, 0.0);
  cache.remember("lasts-1", 2, 100.0, 0.0);
  cache.remember("lasts-2", 3, 100.0, 0.0);
  cache.remember("new", 4, 100.0, 30.0);  // full: the ended entry makes room
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_EQ(cache.find("lasts-1", 30.0), 2);
  EXPECT_EQ(cache.find("new", 30.0), 4);
  cache.remember("another", 5, 100.0, 30.0);  // full of live entries: starts afresh
  EXPECT_LE(cache.size(), 3u);
  EXPECT_EQ(cache.find("another", 30.0), 5);
  cache.remember("another", 6, 100.0, 30.0);  // replacing a key never evicts
  EXPECT_EQ(cache.find("another", 30.0), 6);
}

}  // namespace
}  // namespace tambry::cloud
