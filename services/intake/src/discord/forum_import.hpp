// POST /api/import-forum and /api/unassociate-forum: one batch of a forum's posts per request.
// An import batch lands in the owner's workspace as a whole (one compare-and-swap write) or not
// at all; the Tracked tag goes on afterwards, so a post is never marked handled without its card.
#pragma once

#include <nlohmann/json.hpp>

#include "context.hpp"

namespace tambry::intake {

inline constexpr int kMaxBatchSize = 50;

nlohmann::json import_forum(Context& ctx);
nlohmann::json unassociate_forum(Context& ctx);

}  // namespace tambry::intake
