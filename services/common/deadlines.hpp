// Deadlines of the connections one I/O thread serves, checked by a coarse sweep. A timer per
// read and write would re-arm the thread's timer on every request, two system calls each time
// (they cost more than parsing the request); a sweep costs nothing per request and is late by at
// most one tick. Included by server.cpp only, the one translation unit that includes Asio.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

namespace tambry::http {

class Deadlines {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kTick = std::chrono::milliseconds(250);

  // Something with a deadline of its own, which it enforces when asked after the time is past.
  class Watched {
   public:
    virtual ~Watched() = default;
    virtual void expire_if_due(Clock::time_point now) = 0;
  };

  explicit Deadlines(boost::asio::io_context& home) : timer_(home) {}
  Deadlines(const Deadlines&) = delete;
  Deadlines& operator=(const Deadlines&) = delete;

  // On the home thread only. Held weakly: a watched object that ends is dropped at the next tick.
  void watch(std::weak_ptr<Watched> watched) {
    watched_.push_back(std::move(watched));
    if (!ticking_) tick();
  }

 private:
  // Ticks only while something is watched, so an idle thread sleeps.
  void tick() {
    ticking_ = true;
    timer_.expires_after(kTick);
    timer_.async_wait([this](const boost::system::error_code& ec) {
      if (ec) {
        ticking_ = false;
        return;
      }
      auto now = Clock::now();
      // Expiring closes a socket; its handlers run later, never inside this loop.
      watched_.erase(std::remove_if(watched_.begin(), watched_.end(),
                                    [now](const std::weak_ptr<Watched>& w) {
                                      auto held = w.lock();
                                      if (!held) return true;
                                      held->expire_if_due(now);
                                      return false;
                                    }),
                     watched_.end());
      if (watched_.empty()) {
        ticking_ = false;
        return;
      }
      tick();
    });
  }

  boost::asio::steady_timer timer_;
  std::vector<std::weak_ptr<Watched>> watched_;
  bool ticking_ = false;
};

}  // namespace tambry::http
