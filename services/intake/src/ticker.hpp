// A background thread that runs a step every tick: the step runs again at once while it says
// there is more to do, then the thread waits for the next tick. Destroying it stops the thread
// after the step that is running.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tambry::intake {

class Ticker {
 public:
  // `step` returns whether more is due right away; what it throws is logged under `name`. A zero
  // tick runs nothing.
  Ticker(std::string name, std::chrono::milliseconds tick, std::function<bool()> step);
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

 private:
  void run();
  std::string name_;
  std::chrono::milliseconds tick_;
  std::function<bool()> step_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tambry::intake
