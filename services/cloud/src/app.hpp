// Shared state of the cloud stand-in and the entry points of its four APIs.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "expiring_cache.hpp"
#include "http.hpp"
#include "pg.hpp"
#include "sql.hpp"
#include "throttle.hpp"
#include "work_pool.hpp"

namespace tambry::cloud {

struct Config {
  std::string db_uri;      // a superuser (or supabase_auth_admin-capable) connection
  std::string api_db_uri;  // the `authenticator` connection REST and storage use
  std::string address = "127.0.0.1";
  int port = 0;
  std::string port_file;  // where the bound port is written once listening
  std::string jwt_secret;
  std::string publishable_key;
  std::string secret_key;
  std::string data_dir;
  std::string public_url;  // http://127.0.0.1:PORT, for the token issuer
  int jwt_expiry = 3600;
  int refresh_reuse_seconds = 10;  // how long a used refresh token still rotates its session
  int threads = 8;
  int pool_size = 16;
  int password_threads = 2;  // Argon2id with 64 MiB each
  int signin_free_attempts_per_email = 5;
  int signin_free_attempts_per_address = 30;
  // Connection limits (server.hpp), and how long a realtime socket may stay without a channel.
  int header_timeout = 10;
  std::size_t max_connections = 1024;
  std::size_t max_connections_per_address = 256;
  std::size_t max_websockets = 1024;
  std::size_t max_websockets_per_address = 128;
  int join_timeout = 10;
  std::size_t body_limit = 8 * 1024 * 1024;
  // A signed-in user's whole workspace is one REST body: a 5,000-card board is about 1.4 MB.
  std::size_t rest_body_limit = 4 * 1024 * 1024;   // CLOUD_MAX_REST_BODY_BYTES
  std::size_t max_answer_bytes = kMaxAnswerBytes;  // CLOUD_MAX_ANSWER_BYTES

  // Reads CLOUD_* environment variables; secrets never come from the command line.
  static Config from_env();
};

// Who is calling, as decided from the apikey and the bearer token.
struct Caller {
  std::string role;  // anon | authenticated | service_role
  nlohmann::json claims;
  std::string claims_text;
  std::string user_id;  // empty unless authenticated
};

class Realtime;

class App {
 public:
  explicit App(Config config);
  ~App();

  // Answers on the calling I/O thread (the database work of a request is short and bounded by
  // the statement timeout), except what hashes a password.
  void handle(http::Request req, http::Respond respond);
  http::Response handle_now(const http::Request& req);
  http::WsAccept upgrade(const http::Request& req, std::shared_ptr<http::WsConnection> conn);
  // The server's larger_body_limit: an object upload may be as large as its bucket takes, more
  // than any other body; every other request keeps body_limit.
  std::optional<http::BodyLimit> larger_body_limit(std::string_view method, std::string_view path);

  // The catalog of the public schema, reloaded when a request names something it lacks.
  std::shared_ptr<const Catalog> catalog(bool reload = false);

  Config config;
  pg::Pool admin;
  pg::Pool api;
  std::unique_ptr<Realtime> realtime;
  Throttle signins_by_email;
  Throttle signins_by_address;
  const std::string decoy_password_hash;  // checked for unknown addresses, at the same cost
  WorkPool passwords;                     // after what its jobs use, so that its threads stop first

  // Validates the apikey (header or query); throws ApiError 401 when missing or wrong.
  void check_apikey(const http::Request& req) const;
  // Resolves the caller from the bearer token (or the key), throws ApiError 401 on a bad token.
  Caller caller(const http::Request& req) const;
  // Claims for a raw access token; throws ApiError 401.
  Caller caller_from_token(const std::string& token) const;

 private:
  std::mutex catalog_mu_;
  std::shared_ptr<const Catalog> catalog_;
  std::int64_t catalog_loaded_ = 0;
  // Clients send the same access token with every request until it is refreshed: verifying it
  // (HMAC, base64 and JSON) once per token rather than once per request.
  mutable ExpiringCache<Caller> verified_tokens_{4096};
};

http::Response handle_auth(App& app, const http::Request& req, std::string_view path);
// Sign-up, password sign-in and a password change hash a password (Argon2id, 64 MiB, tenths of a
// second): they are checked (and a sign-in throttled) at once, then run on the password pool and
// answered from there, never on an I/O thread; a burst beyond the pool's queue is turned away.
// False, and nothing done, for every other request.
bool handle_auth_on_password_pool(App& app, const http::Request& req, std::string_view path,
                                  const http::Respond& respond);
http::Response handle_rest(App& app, const http::Request& req, std::string_view path);
http::Response handle_storage(App& app, const http::Request& req, std::string_view path);
// The body limit of an upload to `path` (below /storage/v1): its bucket's file_size_limit plus the
// multipart framing around the file. Nothing for other requests, and for a bucket without a limit.
std::optional<http::BodyLimit> storage_upload_limit(App& app, std::string_view method, std::string_view path);

// Maps a database error to the PostgREST status and body.
ApiError from_pg(const pg::Error& e, bool anonymous);

}  // namespace tambry::cloud
