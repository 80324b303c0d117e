// The service's settings, all from the environment (secrets never come from the command line).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace tambry::intake {

struct Settings {
  std::string address = "127.0.0.1";
  int port = 0;                              // INTAKE_PORT; 0 takes a free port
  std::string port_file;                     // INTAKE_PORT_FILE: gets the bound port once listening
  std::string db_uri;                        // INTAKE_DB_URI: a role that bypasses row security
  std::string jwt_secret;                    // INTAKE_JWT_SECRET: the cloud project's signing secret
  std::vector<std::string> allowed_origins;  // INTAKE_ALLOWED_ORIGINS, comma list; "*" for any
  std::string key_secret;                    // INTAKE_KEY_SECRET, base64 of 32 bytes: seals personal AI keys
  std::string free_ai_url, free_ai_token, free_ai_model;
  std::string openai_url = "https://api.openai.com/v1";
  std::string discord_api_url = "https://discord.com/api/v10";
  std::string discord_bot_token, discord_public_key, discord_application_id;

  int io_threads = 2;
  int workers = 16;                      // INTAKE_WORKERS: requests served at once (they wait on peers)
  int max_waiting = 64;                  // INTAKE_MAX_WAITING: queued beyond that are turned away
  int pool_size = 8;                     // INTAKE_POOL_SIZE: database connections
  std::size_t body_limit = 1024 * 1024;  // INTAKE_MAX_BODY_BYTES
  std::chrono::milliseconds ai_timeout{60000};  // INTAKE_AI_TIMEOUT_MS: one provider call
  std::chrono::milliseconds peer_connect_timeout{5000};
  std::chrono::milliseconds discord_timeout{5000};  // INTAKE_DISCORD_TIMEOUT_MS: one Discord call
  std::chrono::milliseconds discord_batch_budget{25000};
  // INTAKE_CONVERSATION_POLL_MS: how often recorded Discord threads are read for replies; 0 is off
  std::chrono::milliseconds conversation_poll_tick{15000};
  std::chrono::milliseconds auto_import_tick{30000};  // INTAKE_AUTO_IMPORT_TICK_MS: due connections; 0 is off
                                                      // // INTAKE_DISCORD_BATCH_MS: all calls of one request
  // INTAKE_TEST_PAUSE_DIR: only tests set it; see BoardStore.
  std::string test_pause_dir;

  static Settings from_env();
};

}  // namespace tambry::intake
