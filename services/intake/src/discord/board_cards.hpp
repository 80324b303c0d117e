// Finding one card of a board in the stored workspace, wherever it sits (lists, triage stages,
// suggestion stages), and serialising work on one card across every instance of the service.
#pragma once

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
// card, on whichever instances, run one after the other, so "once" stays once.
class CardLock {
 public:
  CardLock(pg::Pool& db, const std::string& user_id, const std::string& card_id);
  ~CardLock();
  CardLock(const CardLock&) = delete;
  CardLock& operator=(const CardLock&) = delete;

 private:
  pg::Pool::Lease lease_;
  std::string key_;
};

}  // namespace tambry::intake
