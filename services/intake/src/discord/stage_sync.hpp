// The reporter and the forum follow a card through triage: /api/forum-state puts the stage's status
// tag on the card's forum post, /api/request-info asks the reporter for more information once per
// stay in "info", /api/resolve tells the reporter the bug is resolved and locks the ticket once.
// Each reads the card as the owner's last cloud save left it and stamps the card through the
// board store only after Discord took the step.
#pragma once

#include <nlohmann/json.hpp>

#include "context.hpp"

namespace tambry::intake {

nlohmann::json forum_state(Context& ctx);
nlohmann::json request_info(Context& ctx);
nlohmann::json resolve(Context& ctx);

}  // namespace tambry::intake
