// Slows down password guessing. Every sign-in attempt is charged to a key (an e-mail address, a
// network address) before the password is checked, so that attempts made at the same moment count
// too, and a success refunds its charge. Past `free_attempts` charges a key must wait before its
// next attempt: 1 s, then 2, 4, ... up to 5 minutes. A key without a charge for 15 minutes is
// forgotten.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tambry::cloud {

class Throttle {
 public:
  explicit Throttle(int free_attempts) : free_attempts_(free_attempts) {}

  // Charges an attempt for `key` at `now` (seconds); answers 0 when it may go ahead, else how many
  // seconds to wait (and then nothing is charged).
  std::int64_t charge(const std::string& key, std::int64_t now);
  // Takes back one charge after a success.
  void refund(const std::string& key);
  // Forgets the key's charges.
  void clear(const std::string& key);

 private:
  struct Entry {
    int charges = 0;
    std::int64_t next_allowed = 0;
    std::int64_t last_charge = 0;
  };
  static constexpr std::int64_t kForgetAfter = 15 * 60;
  static constexpr std::int64_t kLongestWait = 5 * 60;
  static constexpr std::size_t kPruneAbove = 10000;

  int free_attempts_;
  std::mutex mu_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace tambry::cloud
