/*
 * Builds the router and returns it by value; /health needs neither a token nor a body.
 */
#include "routes.hpp"

namespace tambry::intake {

Router make_router() {
  Router router;
  router.add("GET", "/health",
             [](Context&) {
               return nlohmann::json{{"ok", true}};
             },
             {.signed_in = false, .json_body = false});
  add_ai_routes(router);
  add_discord_routes(router);
  return router;
}

}  // namespace tambry::intake
