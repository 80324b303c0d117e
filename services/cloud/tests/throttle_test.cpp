#include <gtest/gtest.h>

#include "throttle.hpp"

using tambry::cloud::Throttle;

TEST(Throttle, FreeAttemptsThenWaitsThatDoubleUpToFiveMinutes) {
  Throttle t(3);
  const std::int64_t start = 1'000'000;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.charge("a@example.test", start), 0) << i;
  // The third charge used the last free attempt: the next must wait a second, and being turned
  // away costs nothing.
  EXPECT_EQ(t.charge("a@example.test", start), 1);
  EXPECT_EQ(t.charge("a@example.test", start), 1);
  EXPECT_EQ(t.charge("b@example.test", start), 0);  // other keys are not affected
  std::int64_t now = start + 1;
  std::int64_t waits[8];
  for (auto& wait : waits) {
    EXPECT_EQ(t.charge("a@example.test", now), 0);
    wait = t.charge("a@example.test", now);
    now += wait;
  }
  EXPECT_EQ(std::vector<std::int64_t>(waits, waits + 8),
            (std::vector<std::int64_t>{2, 4, 8, 16, 32, 64, 128, 256}));
  EXPECT_EQ(t.charge("a@example.test", now), 0);
  EXPECT_EQ(t.charge("a@example.test", now), 300);
  // Fifteen quiet minutes after the last charge, the key starts afresh.
  EXPECT_EQ(t.charge("a@example.test", now + 15 * 60 + 1), 0);
  EXPECT_EQ(t.charge("a@example.test", now + 15 * 60 + 1), 0);
}

TEST(Throttle, ASuccessRefundsItsChargeAndClearForgets) {
  Throttle t(2);
  EXPECT_EQ(t.charge("10.0.0.1", 100), 0);
  EXPECT_EQ(t.charge("10.0.0.1", 100), 0);
  EXPECT_EQ(t.charge("10.0.0.1", 100), 1);
  t.refund("10.0.0.1");
  EXPECT_EQ(t.charge("10.0.0.1", 100), 0);
  t.clear("10.0.0.1");
  EXPECT_EQ(t.charge("10.0.0.1", 100), 0);
  EXPECT_EQ(t.charge("10.0.0.1", 100), 0);
}
