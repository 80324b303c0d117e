// Outbound HTTP for the services' peers (Discord, AI providers) on libcurl: every request has a
// connect and a total deadline and a cap on the answer's size, so a slow or flooding peer costs a
// bounded amount of time and memory. Requests go to a base address; paths are appended to it.
// Redirects are not followed and only http and https are spoken.
#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "http.hpp"

namespace tambry::http {

struct ClientOptions {
  std::string base_url;  // "https://host/api/v10", without a trailing slash
  std::chrono::milliseconds connect_timeout{5000};
  std::chrono::milliseconds total_timeout{30000};
  std::size_t max_answer_bytes = 4 * 1024 * 1024;
};

struct ClientResponse {
  int status = 0;
  Params headers;  // names in lower case
  std::string body;
  const std::string* header(std::string_view name) const;
};

// Why a request got no answer at all (an answer with any status is not an error here).
struct ClientError : std::runtime_error {
  enum class Kind { connect, timeout, too_large, other };
  Kind kind;
  ClientError(Kind kind_, const std::string& message) : std::runtime_error(message), kind(kind_) {}
};

// Cheap to make and to copy; one may be used from several threads at once.
class HttpClient {
 public:
  explicit HttpClient(ClientOptions options);

  // `path` starts with "/" and may carry a query. Throws ClientError.
  ClientResponse request(std::string_view method, std::string_view path, const Params& headers = {},
                         std::string_view body = {}) const;
  // A JSON body with its content type.
  ClientResponse send_json(std::string_view method, std::string_view path, const Params& headers,
                           std::string_view json) const;
  const ClientOptions& options() const { return options_; }

 private:
  ClientOptions options_;
};

}  // namespace tambry::http
