/*
 * Locates cards inside a board's JSON and serialises work on one card through Postgres advisory
 * locks. `require_card` reads the id from the request and relies on `find_card`, whose pointers go
 * into the caller's board and break if its arrays are resized. `CardLock` takes a process-wide
 * slot, then a connection, then the database lock.
 */
#include "board_cards.hpp"

#include "api_error.hpp"

namespace tambry::intake {

using nlohmann::json;

namespace {

// Lock and unlock must hash the same key with the same seed, or the unlock misses.
constexpr const char* kLock = "select pg_advisory_lock(hashtextextended($1, 31))";
constexpr const char* kUnlock = "select pg_advisory_unlock(hashtextextended($1, 31))";

std::counting_semaphore<kMaxHeldCardLocks>& lock_slots() {
  static std::counting_semaphore<kMaxHeldCardLocks> slots(kMaxHeldCardLocks);
  return slots;
}

}  // namespace

CardPlace find_card(json& board, std::string_view card_id) {
  for (const char* collection : {"triage", "lists", "suggestions"}) {
    auto it = board.find(collection);
    if (it == board.end() || !it->is_array()) continue;
    for (auto& container : *it) {
      if (!container.is_object() || !container.contains("cards") || !container["cards"].is_array()) continue;
      for (auto& card : container["cards"])
        if (card.is_object() && card.contains("id") && card["id"] == card_id)
          return {&card, &container, collection};
    }
  }
  return {};
}

CardPlace require_card(json& board, const json& body) {
  std::string id = body.is_object() && body.contains("cardId") && body["cardId"].is_string()
                       ? body["cardId"].get<std::string>()
                       : "";
  CardPlace place = id.empty() ? CardPlace{} : find_card(board, id);
  if (!place.card) throw ApiError(404, "This card is not in your synced workspace.", "card_not_found");
  return place;
}

pg::Pool::Lease CardLock::take_slot_and_connection(pg::Pool& db) {
  // The slot comes first, so a request waiting for its turn holds no connection.
  lock_slots().acquire();
  try {
    return db.acquire();
  } catch (...) {
    lock_slots().release();
    throw;
  }
}

CardLock::CardLock(pg::Pool& db, const std::string& user_id, const std::string& card_id)
    : lease_(take_slot_and_connection(db)), key_(user_id + "/" + card_id) {
  try {
    lease_->exec({kLock, {key_}});
  } catch (...) {
    // The destructor does not run when the constructor throws, so the slot has to be given back
    // here.
    lock_slots().release();
    throw;
  }
}

CardLock::~CardLock() {
  try {
    // The lock belongs to the database session, so it must be released on the connection that took
    // it.
    lease_->exec({kUnlock, {key_}});
  } catch (const std::exception&) {
    // A connection that cannot unlock is broken, and a broken connection holds no locks: reset it
    // so the pool does not hand it out with the lock still on.
    try {
      lease_->reset();
    } catch (const std::exception&) {
    }
  }
  lock_slots().release();
}

}  // namespace tambry::intake
