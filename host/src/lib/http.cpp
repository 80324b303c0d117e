#include "http.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "identity.hpp"
#include "url.hpp"

namespace tambry {
namespace {

struct Transfer {
  CURL* curl;
  std::string body;
  const ChunkCallback* on_chunk;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  transfer->body.append(data, length);
  if (transfer->on_chunk && *transfer->on_chunk) {
    curl_off_t total = -1;
    curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    (*transfer->on_chunk)(length, total >= 0 ? std::optional<std::uint64_t>(total) : std::nullopt);
  }
  return length;
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Status check_update_address(std::string_view address, bool allow_loopback_http) {
  const auto url = parse_absolute_url(address);
  if (url && url->scheme == "https" && !url->host.empty()) return ok_status();
  if (url && url->scheme == "http" && allow_loopback_http && is_loopback_host(*url)) return ok_status();
  return fail("Update addresses must use HTTPS: " + std::string(address));
}

Result<std::string> http_get(const std::string& address, bool allow_loopback_http,
                             const ChunkCallback& on_chunk) {
  if (auto allowed = check_update_address(address, allow_loopback_http); !allowed) return allowed.failure();
  init_curl_once();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return fail("Tambry could not start an update download.");
  Transfer transfer{curl.get(), {}, &on_chunk};
  char error[CURL_ERROR_SIZE] = {};
  const char* protocols = allow_loopback_http ? "https,http" : "https";
  const std::string agent = std::string(kProductName) + "/" + std::string(kVersion);
  curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");  // no proxy, not even from the environment
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &on_data);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
  const CURLcode code = curl_easy_perform(curl.get());
  if (code != CURLE_OK) {
    return fail("Tambry could not reach the update server: " +
                std::string(error[0] ? error : curl_easy_strerror(code)));
  }
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status >= 300) {
    return fail("The update server answered with HTTP status " + std::to_string(status) + ".");
  }
  return std::move(transfer.body);
}

}  // namespace tambry
