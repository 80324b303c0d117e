// A bounded map whose entries each end at their own time: what was worked out for a key is kept
// until then, and never used after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tambry::cloud {

template <class Value>
class ExpiringCache {
 public:
  explicit ExpiringCache(std::size_t capacity) : capacity_(capacity) {}

  // The value kept for exactly `key` while `now` is before its end.
  std::optional<Value> find(std::string_view key, double now) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(std::string(key));
    if (it == entries_.end()) return std::nullopt;
    if (now >= it->second.ends) {
      entries_.erase(it);
      return std::nullopt;
    }
    return it->second.value;
  }

  // Keeps `value` for `key` until `ends`. When full, the ended entries go first, and everything if
  // none has ended: the map never holds more than its capacity.
  void remember(std::string key, Value value, double ends, double now) {
    if (capacity_ == 0 || now >= ends) return;
    std::lock_guard lock(mu_);
    if (entries_.size() >= capacity_ && !entries_.count(key)) {
      for (auto it = entries_.begin(); it != entries_.end();)
        it = now >= it->second.ends ? entries_.erase(it) : std::next(it);
      if (entries_.size() >= capacity_) entries_.clear();
    }
    entries_.insert_or_assign(std::move(key), Entry{std::move(value), ends});
  }

  std::size_t size() {
    std::lock_guard lock(mu_);
    return entries_.size();
  }

 private:
  struct Entry {
    Value value;
    double ends;
  };
  std::size_t capacity_;
  std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace tambry::cloud
