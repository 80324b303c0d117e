// Appending imported cards to a board's stage inside the database: the row is locked, the posts
// are recorded as imported, and one statement appends the cards of the new ones to the latest
// stored workspace. Nothing is parsed or sent back whole, so a batch costs the same on a board of 50
// cards as on one of 5,000, and a page save racing it waits for the lock and then, its
// compare-and-swap finding a newer row, is retried by the page on top of the cards.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "pg.hpp"

namespace tambry::intake {

enum class BoardShape { missing, no_stage, ready };
// Whether the caller's workspace has this board, and the board this triage stage.
BoardShape board_shape(pg::Pool& db, const std::string& user_id, const std::string& board_id,
                       const std::string& stage_id);

// Records the cards' posts as imported by connection `config_id` and appends the cards of posts
// not imported before to the stage, in one transaction; returns how many landed. Nothing, and
// nothing written, when the board or stage is gone.
std::optional<std::size_t> append_cards(pg::Pool& db, const std::string& user_id,
                                        const std::string& config_id, const std::string& board_id,
                                        const std::string& stage_id, const nlohmann::json& cards);

}  // namespace tambry::intake
