// What a request handler works with: the service's shared parts and the request itself, with the
// caller's verified user id and the parsed JSON body.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "board_store.hpp"
#include "http.hpp"
#include "http_client.hpp"
#include "key_box.hpp"
#include "pg.hpp"
#include "settings.hpp"
#include "work_pool.hpp"

namespace tambry::intake {

// Made once at start-up and shared by every request (all of it is safe to use from several threads).
struct Services {
  explicit Services(Settings s);
  Settings settings;
  pg::Pool db;
  BoardStore boards;
  KeyBox keys;    // seals personal AI keys
  WorkPool work;  // last: its threads stop before what their jobs use goes away
};

struct Context {
  const Settings& settings;
  pg::Pool& db;
  BoardStore& boards;
  const KeyBox& keys;
  WorkPool& work;
  const http::Request& request;  // its raw body too, for routes that verify a signature over it
  nlohmann::json body;           // the parsed JSON body ({} when empty); null for raw-body routes
  std::string user_id;           // the verified caller; empty on public routes

  // A client for a peer at `base_url` with the service's connect timeout.
  http::HttpClient client(std::string base_url, std::chrono::milliseconds total_timeout,
                          std::size_t max_answer_bytes = 4 * 1024 * 1024) const;
};

}  // namespace tambry::intake
