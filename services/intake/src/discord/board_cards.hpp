// Finding one card of a board in the stored workspace, wherever it sits (lists, triage stages,
// suggestion stages), and serialising work on one card across every instance of the service.
#pragma once

#include <semaphore>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "pg.hpp"

namespace tambry::intake {

struct CardPlace {
  nlohmann::json* card = nullptr;
  nlohmann::json* container = nullptr;  // the list or stage holding it
  std::string collection;               // "lists", "triage" or "suggestions"
};

CardPlace find_card(nlohmann::json& board, std::string_view card_id);

// The card of the request body's `cardId`; ApiError 404 when the board has no such card.
CardPlace require_card(nlohmann::json& board, const nlohmann::json& body);

// Holds a database advisory lock on (owner, card) for its lifetime: two requests about the same
// card, on whichever instances, run one after the other, so "once" stays once. The lock keeps its
// connection, and the work under it needs others: at most kMaxHeldCardLocks are held at once in a
// process, so a burst of them never takes every pooled connection (the pool has 8 by default).
inline constexpr std::ptrdiff_t kMaxHeldCardLocks = 3;
class CardLock {
 public:
  CardLock(pg::Pool& db, const std::string& user_id, const std::string& card_id);
  ~CardLock();
  CardLock(const CardLock&) = delete;
  CardLock& operator=(const CardLock&) = delete;

 private:
  static pg::Pool::Lease take_slot_and_connection(pg::Pool& db);
  pg::Pool::Lease lease_;
  std::string key_;
};

}  // namespace tambry::intake
