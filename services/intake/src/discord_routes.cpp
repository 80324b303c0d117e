#include "discord/forum_import.hpp"
#include "discord/interactions.hpp"
#include "discord/panel.hpp"
#include "routes.hpp"

namespace tambry::intake {

void add_discord_routes(Router& router) {
  router.add("POST", "/api/import-forum", import_forum);
  router.add("POST", "/api/unassociate-forum", unassociate_forum);
  router.add("POST", "/api/panel", panel);
  router.add("POST", "/api/release-published", release_published);
  // Discord calls this one itself: no bearer token, and the signature covers the raw body.
  router.add("POST", "/discord/interactions", handle_interaction, {.signed_in = false, .json_body = false});
}

}  // namespace tambry::intake
