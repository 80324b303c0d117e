#include "routes.hpp"

namespace tambry::intake {

void add_discord_routes(Router&) {}

}  // namespace tambry::intake
