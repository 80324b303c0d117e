/*
 * Binds the Discord endpoints to their handlers. The nine /api routes are POST and pass no
 * options, so the router's defaults hold and they need a signed-in caller and a JSON body; the
 * interactions route turns both off. Calling it only appends to the table it is given.
 */
#include "discord/conversations.hpp"
#include "discord/forum_import.hpp"
#include "discord/interactions.hpp"
#include "discord/panel.hpp"
#include "discord/stage_sync.hpp"
#include "routes.hpp"

namespace tambry::intake {

void add_discord_routes(Router& router) {
  router.add("POST", "/api/import-forum", import_forum);
  router.add("POST", "/api/unassociate-forum", unassociate_forum);
  router.add("POST", "/api/panel", panel);
  router.add("POST", "/api/release-published", release_published);
  router.add("POST", "/api/forum-state", forum_state);
  router.add("POST", "/api/request-info", request_info);
  router.add("POST", "/api/resolve", resolve);
  router.add("POST", "/api/conversation-register", conversation_register);
  router.add("POST", "/api/conversation-reply", conversation_reply);
  // Discord calls this one itself: no bearer token, and the signature covers the raw body.
  router.add("POST", "/discord/interactions", handle_interaction, {.signed_in = false, .json_body = false});
}

}  // namespace tambry::intake
