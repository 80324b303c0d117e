// HTTP and WebSocket serving on Boost.Beast behind a small interface, so that only server.cpp
// includes Beast. An HTTP handler is called on an I/O thread, which it may hold briefly (a
// database round trip): every connection served by that thread waits meanwhile. Anything slower
// (password hashing) it hands to threads of its own and answers through its Respond from there.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tambry::http {

using Params = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;  // upper case, as sent
  std::string target;  // raw path and query
  std::string path;    // percent-decoded path without the query
  Params query;        // decoded query parameters in order; a key may repeat
  Params headers;      // names in lower case
  std::string body;
  std::string remote_address;  // the peer's IP address, as text

  // First header with this (lower-case) name.
  const std::string* header(std::string_view name) const;
  const std::string* param(std::string_view name) const;
};

struct Response {
  int status = 200;
  Params headers;
  std::string body;

  Response& set(std::string name, std::string value);
  static Response json(int status, std::string body);
};

// Decodes %XX escapes; with `plus_is_space`, '+' becomes a space (query strings). Returns nothing for
// malformed escapes.
std::optional<std::string> percent_decode(std::string_view in, bool plus_is_space);
std::string percent_encode(std::string_view in, std::string_view keep = "-_.~");
// Splits "a=1&b=2" into decoded pairs; nothing when an escape is malformed.
std::optional<Params> parse_query(std::string_view query);

// One open WebSocket. send_* may be called from any thread; frames go out in call order.
class WsConnection {
 public:
  virtual ~WsConnection() = default;
  virtual void send_text(std::string text) = 0;
  virtual void close() = 0;
};

// What the application does with one WebSocket's frames. Calls arrive one at a time.
class WsHandler {
 public:
  virtual ~WsHandler() = default;
  virtual void on_message(std::string data, bool binary) = 0;
  virtual void on_close() = 0;
};

// Answers one request; called exactly once, from any thread.
using Respond = std::function<void(Response)>;
using HttpHandler = std::function<void(Request, Respond)>;
// Either a handler for the upgraded connection, or a response refusing the upgrade.
struct WsAccept {
  std::shared_ptr<WsHandler> handler;
  Response refusal;
};
using WsFactory = std::function<WsAccept(const Request&, std::shared_ptr<WsConnection>)>;

// How large one request's body may be, and the answer to a larger one (the connection then closes).
struct BodyLimit {
  std::size_t bytes = 0;
  Response refusal;
};
// Asked, with the method and the percent-decoded path, once a request's header is in and before
// any of its body is read; nothing leaves the server's own limit in place.
using BodyLimitFor = std::function<std::optional<BodyLimit>(std::string_view method, std::string_view path)>;

// Connections are counted per kind (HTTP, WebSocket) and per peer address, so that one address
// cannot take every slot: past its own cap it is refused while others are still served.
struct ServerOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;  // 0: any free port
  int threads = 4;         // HTTP
  int ws_threads = 2;      // WebSockets, once upgraded
  std::size_t body_limit = 8 * 1024 * 1024;
  // Routes whose bodies may be larger (an upload as large as its bucket takes) say so here; asked
  // only for a body declared larger than body_limit, or chunked.
  BodyLimitFor larger_body_limit;
  std::size_t ws_message_limit = 1024 * 1024;
  // A request's header must be complete this long after its first byte: a client trickling bytes
  // cannot hold a connection for long. Before that byte, a kept-alive connection may idle longer.
  std::chrono::seconds header_timeout{10};
  std::chrono::seconds idle_timeout{30};
  std::chrono::seconds read_timeout{30};  // the body and the answer
  std::chrono::seconds ws_idle_timeout{90};
  std::size_t max_connections = 1024;  // HTTP connections
  std::size_t max_connections_per_address = 256;
  std::size_t max_websockets = 1024;
  std::size_t max_websockets_per_address = 128;
};

class Server {
 public:
  Server(ServerOptions options, HttpHandler http, WsFactory ws);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the listening socket; returns the bound port.
  std::uint16_t listen();
  // Serves on the pool until stop() is called (from any thread or a signal watcher).
  void run();
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tambry::http
