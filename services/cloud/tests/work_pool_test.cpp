#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "work_pool.hpp"

using tambry::WorkPool;

TEST(WorkPool, TakesAsManyJobsAsRunAndMayWaitThenRefuses) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> done{0};
  auto job = [&] {
    released.wait();
    ++done;
  };
  // Declared last, so its threads are joined before what the jobs refer to is gone.
  WorkPool pool(2, 1);
  // Posted at once, before any thread has taken one: two to run and one to wait fit, a fourth not.
  EXPECT_TRUE(pool.post(job));
  EXPECT_TRUE(pool.post(job));
  EXPECT_TRUE(pool.post(job));
  EXPECT_FALSE(pool.post(job));
  release.set_value();
  while (done < 3) std::this_thread::yield();
  EXPECT_TRUE(pool.post(job));
}
