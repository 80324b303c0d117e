/*
 * Builds the shared services from the settings and makes HTTP clients for peers that share one
 * connect timeout.
 */
#include "context.hpp"

namespace tambry::intake {

// The later initialisers read `settings` because `s` is already moved from, and `boards` needs
// `db` constructed first.
Services::Services(Settings s)
    : settings(std::move(s)),
      db(settings.db_uri, static_cast<std::size_t>(settings.pool_size)),
      boards(db, settings.test_pause_dir),
      keys(settings.key_secret),
      work(static_cast<std::size_t>(settings.workers), static_cast<std::size_t>(settings.max_waiting)) {}

http::HttpClient Context::client(std::string base_url, std::chrono::milliseconds total_timeout,
                                 std::size_t max_answer_bytes) const {
  return http::HttpClient(
      {std::move(base_url), settings.peer_connect_timeout, total_timeout, max_answer_bytes});
}

}  // namespace tambry::intake
