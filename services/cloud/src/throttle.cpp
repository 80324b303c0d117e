/*
 * Keeps one entry per key under a single mutex: charging counts the attempt and sets the next
 * allowed time, which refunding can lift.
 */
#include "throttle.hpp"

#include <algorithm>

namespace tambry::cloud {

std::int64_t Throttle::charge(const std::string& key, std::int64_t now) {
  std::lock_guard lock(mu_);
  if (entries_.size() > kPruneAbove)
    std::erase_if(entries_, [&](const auto& kv) { return now - kv.second.last_charge > kForgetAfter; });
  Entry& e = entries_[key];
  if (e.charges > 0 && now - e.last_charge > kForgetAfter) e = Entry{};
  // Returning before `last_charge` moves means refused attempts never lengthen the wait.
  if (now < e.next_allowed) return e.next_allowed - now;
  ++e.charges;
  e.last_charge = now;
  int over = e.charges - free_attempts_;
  // With 3 free attempts, the third charge gives `over` 0 and a 1 s wait, the sixth 8 s.
  if (over >= 0)
    e.next_allowed = now + std::min<std::int64_t>(kLongestWait, std::int64_t{1} << std::min(over, 20));
  return 0;
}

void Throttle::refund(const std::string& key) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  if (--it->second.charges < free_attempts_) it->second.next_allowed = 0;
  if (it->second.charges <= 0) entries_.erase(it);
}

void Throttle::clear(const std::string& key) {
  std::lock_guard lock(mu_);
  entries_.erase(key);
}

}  // namespace tambry::cloud
