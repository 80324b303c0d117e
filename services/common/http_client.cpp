/*
 * Sends one blocking HTTP request per call through libcurl and gathers the answer in memory. Each
 * request() makes its own handle, header list and Transfer, which curl fills through on_header and
 * on_body while curl_easy_perform runs. A failed transfer becomes a ClientError, whereas a status
 * such as 404 comes back as an ordinary response.
 */
#include "http_client.hpp"

#include <cctype>
#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace tambry::http {

namespace {

// curl's global setup must precede any handle; call_once lets clients be constructed on several
// threads.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  ClientResponse response;
  std::size_t cap = 0;
  bool too_large = false;
};

// Checking before the append keeps the body within the cap: with a cap of 1000 and 900 bytes held,
// a piece of 100 is kept and one of 101 ends the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (t->response.body.size() + n > t->cap) {
    t->too_large = true;
    return 0;  // curl ends the transfer with a write error
  }
  t->response.body.append(data, n);
  return n;
}

// Gets one header line per call. A line without a colon, such as the closing blank one, is skipped
// but still returns n, since any other count ends the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  // A new status line (after a 100 Continue) starts the headers afresh.
  if (line.substr(0, 5) == "HTTP/") t->response.headers.clear();
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string name(line.substr(0, colon));
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
    value.remove_suffix(1);
  t->response.headers.emplace_back(std::move(name), std::string(value));
  return n;
}

}  // namespace

// Compares exactly, so ask in lower case. A repeated name gives its first value; the pointer is
// good only while headers stays unchanged.
const std::string* ClientResponse::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (k == name) return &v;
  return nullptr;
}

HttpClient::HttpClient(ClientOptions options) : options_(std::move(options)) {
  while (!options_.base_url.empty() && options_.base_url.back() == '/') options_.base_url.pop_back();
  global_init();
}

ClientResponse HttpClient::request(std::string_view method, std::string_view path, const Params& headers,
                                   std::string_view body) const {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw ClientError(ClientError::Kind::other, "could not start an HTTP request");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr, curl_slist_free_all);
  for (const auto& [name, value] : headers) {
    std::string line = name + ": " + value;
    // Append returns the list's head, so ownership is released first; resetting to a pointer still
    // held would free the list.
    list.reset(curl_slist_append(list.release(), line.c_str()));
  }
  // An empty Expect keeps curl from waiting for a 100 Continue before larger bodies.
  list.reset(curl_slist_append(list.release(), "Expect:"));

  Transfer t;
  t.cap = options_.max_answer_bytes;
  std::string url = options_.base_url + std::string(path);
  std::string verb(method);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Signal-based timeouts are unsafe in a program with several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_timeout.count()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  if (verb == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (verb == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, verb.c_str());
    // curl keeps this pointer without copying, so body must outlive the perform call; the size is
    // given because a string_view need not end in NUL.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  CURLcode rc = curl_easy_perform(c);
  // Tested before rc, because on_body's stop arrives as a write error and would be reported as
  // Kind::other.
  if (t.too_large)
    throw ClientError(ClientError::Kind::too_large,
                      "the answer was larger than " + std::to_string(options_.max_answer_bytes) + " bytes");
  // Running out of connect_timeout lands here too, not under Kind::connect.
  if (rc == CURLE_OPERATION_TIMEDOUT)
    throw ClientError(ClientError::Kind::timeout, "the peer did not answer in time");
  if (rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST)
    throw ClientError(ClientError::Kind::connect,
                      std::string("could not connect: ") + curl_easy_strerror(rc));
  if (rc != CURLE_OK) throw ClientError(ClientError::Kind::other, curl_easy_strerror(rc));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  t.response.status = static_cast<int>(status);
  return std::move(t.response);
}

// Adds to a copy of the headers without replacing a Content-Type already there. With GET or HEAD,
// request() does not send the json.
ClientResponse HttpClient::send_json(std::string_view method, std::string_view path, const Params& headers,
                                     std::string_view json) const {
  Params all = headers;
  all.emplace_back("Content-Type", "application/json");
  all.emplace_back("Accept", "application/json");
  return request(method, path, all, json);
}

}  // namespace tambry::http
