// The simulated Discord's HTTP face: the bot's REST subset (under /api/v10, bot token required),
// the test control API under /_sim/, and switchable faults (slow, unreadable or failing answers).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "http.hpp"
#include "world.hpp"

namespace tambry::sim {

struct ApiSettings {
  std::string bot_token;
  std::string private_key_hex;   // signs the interactions it delivers
  std::string interactions_url;  // where they go
  std::string application_id;
};

struct Delivery {
  int status = 0;  // 0 when the receiver could not be reached
  std::string body;
  std::string error;
};
// Posts a signed interaction: url, headers, body.
using Deliver = std::function<Delivery(const std::string&, const http::Params&, const std::string&)>;

class Api {
 public:
  Api(ApiSettings settings, Deliver deliver);
  http::Response handle(const http::Request& req);

 private:
  http::Response control(const http::Request& req, const std::vector<std::string>& parts);
  http::Response discord(const http::Request& req, const std::vector<std::string>& parts);
  http::Response interaction(const json& fields);

  struct Faults {
    int delay_ms = 0;
    bool garbage = false;
    int status = 0;
    int every = 1;  // only every n-th matching request gets the fault (2: half of them)
    long seen = 0;
  };

  ApiSettings settings_;
  Deliver deliver_;
  std::mutex mu_;
  World world_;
  // By scope: a fault applies to requests whose path contains its scope ("" matches all), so
  // tests running side by side each fault only their own channels.
  std::map<std::string, Faults> faults_;
};

}  // namespace tambry::sim
