/*
 * Splits the target address into origin and path, posts the body there, and reports either the
 * answer or an error text in a Delivery.
 */
#include "deliver.hpp"

#include "http_client.hpp"

namespace tambry::sim {

Delivery deliver_interaction(const std::string& url, const http::Params& headers, const std::string& body) {
  Delivery d;
  std::size_t scheme = url.find("://");
  std::size_t path_at = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
  if (path_at == std::string::npos) {
    d.error = "SIM_DISCORD_INTERACTIONS_URL is not an address with a path";
    return d;
  }
  try {
    http::HttpClient client({url.substr(0, path_at), std::chrono::milliseconds(3000),
                             std::chrono::milliseconds(10000), 1024 * 1024});
    auto answer = client.request("POST", url.substr(path_at), headers, body);
    d.status = answer.status;
    d.body = std::move(answer.body);
  } catch (const http::ClientError& e) {
    d.error = e.what();
  }
  return d;
}

}  // namespace tambry::sim
