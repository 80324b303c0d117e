// A fixed set of threads working through a queue of bounded length. Request handlers run here
// rather than on the I/O threads, which must stay free to read and write; the password pool is
// one of these too, so that a burst of sign-ins waits its turn (or is turned away) instead of
// taking every thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace tambry {

class WorkPool {
 public:
  WorkPool(std::size_t threads, std::size_t max_queued);
  // Finishes the jobs that are running; those still queued are dropped.
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // Queues a job; false (and the job dropped) when the queue is full.
  bool post(std::function<void()> job);

  // Runs `f` on the pool and waits for its result (or its exception); nothing when the queue is
  // full.
  template <class F>
  auto run(F f) -> std::optional<decltype(f())> {
    auto task = std::make_shared<std::packaged_task<decltype(f())()>>(std::move(f));
    auto result = task->get_future();
    if (!post([task] { (*task)(); })) return std::nullopt;
    return result.get();
  }

 private:
  void work();
  std::size_t max_queued_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tambry
