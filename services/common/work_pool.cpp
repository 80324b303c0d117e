/*
 * Workers sleep on a condition variable until post() queues a job; one mutex guards the queue,
 * running count and stop flag.
 */
#include "work_pool.hpp"

namespace tambry {

WorkPool::WorkPool(std::size_t threads, std::size_t max_waiting)
    : max_in_flight_(std::max<std::size_t>(1, threads) + max_waiting) {
  for (std::size_t i = 0; i < std::max<std::size_t>(1, threads); ++i)
    threads_.emplace_back([this] { work(); });
}

WorkPool::~WorkPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    queue_.clear();
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

bool WorkPool::post(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    // Counting queued and running jobs together keeps the limit independent of wake-up timing: 2
    // threads with max_waiting 3 admit 5, refusing a sixth.
    if (stopping_ || queue_.size() + running_ >= max_in_flight_) return false;
    queue_.push_back(std::move(job));
  }
  cv_.notify_one();
  return true;
}

void WorkPool::work() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    // Runs without the lock, so a job may itself call post().
    job();
    std::lock_guard lock(mu_);
    --running_;
  }
}

}  // namespace tambry
