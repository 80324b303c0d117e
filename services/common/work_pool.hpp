// A fixed set of threads working through a queue, for work too slow for an I/O thread: a burst of
// it waits its turn, or is turned away once `max_waiting` jobs wait, instead of stalling every
// connection.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tambry {

class WorkPool {
 public:
  WorkPool(std::size_t threads, std::size_t max_waiting);
  // Finishes the jobs that are running; those still queued are dropped.
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // Queues a job; false (and the job dropped) when as many wait already as may. A job counts as
  // waiting until a thread is free for it, whether or not that thread has taken it yet.
  bool post(std::function<void()> job);

 private:
  void work();
  std::size_t max_in_flight_;  // threads + max_waiting
  std::size_t running_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tambry
