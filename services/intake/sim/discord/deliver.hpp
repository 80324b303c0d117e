// Posts one signed interaction to the service, as Discord's gateway-less interactions endpoint
// delivery does: a short deadline, the whole answer read.
#pragma once

#include "api.hpp"

namespace tambry::sim {

Delivery deliver_interaction(const std::string& url, const http::Params& headers, const std::string& body);

}  // namespace tambry::sim
