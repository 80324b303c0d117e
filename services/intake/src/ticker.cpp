/*
 * Runs a step on a thread of its own with the mutex released, so the destructor can set stopping_
 * mid-step and then join.
 */
#include "ticker.hpp"

#include <iostream>

namespace tambry::intake {

Ticker::Ticker(std::string name, std::chrono::milliseconds tick, std::function<bool()> step)
    : name_(std::move(name)), tick_(tick), step_(std::move(step)) {
  if (tick_.count() > 0) thread_ = std::thread([this] { run(); });
}

Ticker::~Ticker() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Ticker::run() {
  std::unique_lock lock(mu_);
  while (!stopping_) {
    lock.unlock();
    try {
      while (step_()) {
        // Looked at between repeats, or a step that keeps returning true would block the
        // destructor for ever.
        std::lock_guard check(mu_);
        if (stopping_) return;
      }
    } catch (const std::exception& e) {
      std::cerr << "intake: " << name_ << " failed: " << e.what() << std::endl;
    }
    lock.lock();
    cv_.wait_for(lock, tick_, [this] { return stopping_; });
  }
}

}  // namespace tambry::intake
