/*
 * Fetches one address with libcurl, either into memory (http_get) or into a file (http_download).
 * Both fill a Transfer with the destination and the size limit and pass it to perform, which
 * checks the address, sets the options and blocks until the transfer ends. Meanwhile libcurl hands
 * the body piece by piece to on_data, which enforces the limit, stores the bytes and reports
 * progress. When on_data stops a transfer it leaves a flag in the Transfer and perform fails with
 * an empty text, so both callers must look at the flags before they pass on perform's result.
 */
#include "http.hpp"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

#include "file_io.hpp"
#include "identity.hpp"
#include "url.hpp"

namespace tambry {
namespace {

// A release manifest is a few hundred bytes; anything near this is not one.
constexpr std::uint64_t kManifestLimitBytes = 1024 * 1024;

// The state one request shares between perform, its caller and on_data. The two flags tell apart
// stops that libcurl itself reports with one and the same write error.
struct Transfer {
  CURL* curl = nullptr;
  const ChunkCallback* on_chunk = nullptr;
  std::string body;           // when there is no file
  std::FILE* file = nullptr;  // the body goes here instead, when set
  std::uint64_t limit = UINT64_MAX;
  std::uint64_t received = 0;
  bool too_large = false;
  bool write_failed = false;
};

// libcurl's write callback. Returning anything but the length it was given makes libcurl abort the
// transfer.
std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  curl_off_t total = -1;
  curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
  transfer->received += length;
  // The announced total is tested as well as the running count, so an oversized body is refused at
  // its first chunk: with a limit of 1048576 and a Content-Length of 5000000, nothing is stored.
  // The total is -1 when the server announced none, and then the count alone decides.
  if (transfer->received > transfer->limit ||
      (total >= 0 && static_cast<std::uint64_t>(total) > transfer->limit)) {
    transfer->too_large = true;
    return 0;  // ends the transfer
  }
  if (transfer->file) {
    if (std::fwrite(data, 1, length, transfer->file) != length) {
      transfer->write_failed = true;
      return 0;
    }
  } else {
    transfer->body.append(data, length);
  }
  // Both tests are needed: the pointer may be null, and http_get's default argument gives a valid
  // pointer to an empty function, which would throw when called.
  if (transfer->on_chunk && *transfer->on_chunk) {
    (*transfer->on_chunk)(length, total >= 0 ? std::optional<std::uint64_t>(total) : std::nullopt);
  }
  return length;
}

// The global set-up must be finished before the first handle is made; call_once makes a second
// thread wait for it instead of running it again.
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

namespace {

std::string too_slow(const LowSpeedLimit& low_speed) {
  return "The update server is too slow: it sent less than " + std::to_string(low_speed.bytes_per_second) +
         " bytes a second for " + std::to_string(low_speed.seconds) +
         (low_speed.seconds == 1 ? " second." : " seconds.");
}

Status perform(const std::string& address, bool allow_loopback_http, const LowSpeedLimit& low_speed,
               Transfer& transfer) {
  if (auto allowed = check_update_address(address, allow_loopback_http); !allowed) return allowed.failure();
  init_curl_once();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return fail("Tambry could not start an update download.");
  transfer.curl = curl.get();
  char error[CURL_ERROR_SIZE] = {};
  const char* protocols = allow_loopback_http ? "https,http" : "https";
  const std::string agent = std::string(kProductName) + "/" + std::string(kVersion);
  curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, protocols);
  // check_update_address sees the first address only, so this option is what holds redirects to
  // HTTPS, even when loopback HTTP is allowed for the first request.
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for its time-outs, which does not go together with several
  // threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");  // no proxy, not even from the environment
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, low_speed.bytes_per_second);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, low_speed.seconds);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &on_data);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
  const CURLcode code = curl_easy_perform(curl.get());
  if (transfer.too_large || transfer.write_failed) return fail("");  // the caller words these
  // Once connected, the speed floor is the only time limit (connecting has its own), so a
  // time-out after the connection was made is the floor's.
  curl_off_t connected_after = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_CONNECT_TIME_T, &connected_after);
  if (code == CURLE_OPERATION_TIMEDOUT && connected_after > 0) return fail(too_slow(low_speed));
  if (code != CURLE_OK) {
    return fail("Tambry could not reach the update server: " +
                std::string(error[0] ? error : curl_easy_strerror(code)));
  }
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  // libcurl counts a 404 as a completed transfer, so the status is judged here. The error page's
  // body has by then gone through on_data like any other.
  if (status < 200 || status >= 300) {
    return fail("The update server answered with HTTP status " + std::to_string(status) + ".");
  }
  return ok_status();
}

}  // namespace

Result<std::string> http_get(const std::string& address, bool allow_loopback_http,
                             const LowSpeedLimit& low_speed, const ChunkCallback& on_chunk) {
  Transfer transfer;
  transfer.on_chunk = &on_chunk;
  transfer.limit = kManifestLimitBytes;
  auto done = perform(address, allow_loopback_http, low_speed, transfer);
  if (transfer.too_large) return fail("The update manifest is larger than Tambry accepts.");
  if (!done) return done.failure();
  return std::move(transfer.body);
}

// The file is opened before the request is made, so after a failure it stays behind, empty or
// partial, and removing it is up to the caller.
Status http_download(const std::string& address, bool allow_loopback_http, const LowSpeedLimit& low_speed,
                     const std::filesystem::path& path, std::uint64_t limit, const std::string& too_large,
                     const ChunkCallback& on_chunk) {
  errno = 0;
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(open_for_writing(path), &std::fclose);
  const auto write_failure = [] {
    return fail("Tambry could not write the update installer: " +
                std::error_code(errno ? errno : EIO, std::generic_category()).message());
  };
  if (!file) return write_failure();
  Transfer transfer;
  transfer.on_chunk = &on_chunk;
  transfer.file = file.get();
  transfer.limit = limit;
  auto done = perform(address, allow_loopback_http, low_speed, transfer);
  if (transfer.too_large) return fail(too_large);
  if (transfer.write_failed) return write_failure();
  if (!done) return done;
  errno = 0;
  // Closed by hand because buffered bytes may reach the disk only now, and a full disk would show
  // up here. release() comes first so that the unique_ptr does not close the file a second time.
  if (std::fclose(file.release()) != 0) return write_failure();
  return ok_status();
}

}  // namespace tambry
