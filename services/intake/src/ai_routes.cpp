#include "routes.hpp"

namespace tambry::intake {

void add_ai_routes(Router&) {}

}  // namespace tambry::intake
