// Everything an endpoint's module needs, and the functions that add each module's endpoints to
// the router (src/routes.cpp puts the table together).
#pragma once

#include "api_error.hpp"
#include "board_store.hpp"
#include "context.hpp"
#include "router.hpp"

namespace tambry::intake {

// /api/ai-config and /api/ai-triage.
void add_ai_routes(Router& router);
// /api/import-forum, /api/unassociate-forum, /api/panel, /api/release-published, the stage sync
// (/api/forum-state, /api/request-info, /api/resolve), the conversations (/api/conversation-register,
// /api/conversation-reply) and /discord/interactions.
void add_discord_routes(Router& router);

// The whole table: /health and both modules.
Router make_router();

}  // namespace tambry::intake
