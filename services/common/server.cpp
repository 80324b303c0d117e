// The only translation unit that includes Beast: an Asio thread pool serving HTTP/1.1 with
// keep-alive, bounded headers and bodies, header and read deadlines, connection caps per kind and
// per peer address, and WebSocket upgrades.
#include <array>
#include <atomic>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "deadlines.hpp"
#include "http.hpp"

namespace tambry::http {

namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

enum class Kind { http, websocket };

// Live connections by kind, in all and per peer address.
class ConnectionCounts {
 public:
  ConnectionCounts(const ServerOptions& o) : options_(o) {}

  // Counts one more connection unless that passes a cap.
  bool try_add(Kind kind, const std::string& address) {
    std::lock_guard lock(mu_);
    std::size_t& all = kind == Kind::http ? http_ : websockets_;
    auto& mine = by_address_[address];
    std::size_t& own = kind == Kind::http ? mine.first : mine.second;
    bool fits = kind == Kind::http
                    ? all < options_.max_connections && own < options_.max_connections_per_address
                    : all < options_.max_websockets && own < options_.max_websockets_per_address;
    if (!fits) {
      if (mine.first == 0 && mine.second == 0) by_address_.erase(address);
      return false;
    }
    ++all;
    ++own;
    return true;
  }

  void remove(Kind kind, const std::string& address) {
    std::lock_guard lock(mu_);
    --(kind == Kind::http ? http_ : websockets_);
    auto it = by_address_.find(address);
    --(kind == Kind::http ? it->second.first : it->second.second);
    if (it->second.first == 0 && it->second.second == 0) by_address_.erase(it);
  }

 private:
  const ServerOptions& options_;
  std::mutex mu_;
  std::size_t http_ = 0, websockets_ = 0;
  std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> by_address_;  // http, websockets
};

// One counted connection, given back when the session holding it ends.
class ConnectionSlot {
 public:
  static std::unique_ptr<ConnectionSlot> take(ConnectionCounts& counts, Kind kind, std::string address) {
    if (!counts.try_add(kind, address)) return nullptr;
    return std::unique_ptr<ConnectionSlot>(new ConnectionSlot(counts, kind, std::move(address)));
  }
  ~ConnectionSlot() { counts_.remove(kind_, address_); }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;
  const std::string& address() const { return address_; }

 private:
  ConnectionSlot(ConnectionCounts& counts, Kind kind, std::string address)
      : counts_(counts), kind_(kind), address_(std::move(address)) {}
  ConnectionCounts& counts_;
  Kind kind_;
  std::string address_;
};

struct Server::Impl {
  ServerOptions options;
  HttpHandler http;
  WsFactory ws;
  // Before the contexts: connections still open when the server is destroyed end with them, and
  // give their slots back here.
  ConnectionCounts counts{options};
  // One single-threaded io_context per thread: a connection stays on one thread, so its handlers
  // never hop between threads (that cost more than the request itself on a small machine).
  std::vector<std::unique_ptr<net::io_context>> contexts;
  std::vector<std::unique_ptr<Deadlines>> deadlines;  // of each context's HTTP connections
  // WebSockets move to threads of their own once upgraded: an HTTP handler waiting on the
  // database holds its thread, and would hold back every delivery to a socket sharing it.
  std::vector<std::unique_ptr<net::io_context>> ws_contexts;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
  std::size_t next_context = 0;
  std::atomic<std::size_t> next_ws_context{0};
  net::io_context& ioc;
  tcp::acceptor acceptor{ioc};
  std::atomic<bool> stopping{false};

  Impl(ServerOptions o, HttpHandler h, WsFactory w)
      : options(std::move(o)),
        http(std::move(h)),
        ws(std::move(w)),
        ioc(make_contexts(contexts, options.threads)) {
    make_contexts(ws_contexts, options.ws_threads);
    for (auto& c : contexts) deadlines.push_back(std::make_unique<Deadlines>(*c));
    for (auto& c : contexts) guards.push_back(net::make_work_guard(*c));
    for (auto& c : ws_contexts) guards.push_back(net::make_work_guard(*c));
  }

  // The same connection, served from here on by one of the WebSocket threads.
  tcp::socket to_ws_thread(tcp::socket s) {
    net::io_context& home = *ws_contexts[next_ws_context++ % ws_contexts.size()];
    beast::error_code ec;
    auto protocol = s.local_endpoint(ec).protocol();
    if (ec) return s;
    auto handle = s.release(ec);
    if (ec) return s;
    return tcp::socket(home, protocol, handle);
  }

  static net::io_context& make_contexts(std::vector<std::unique_ptr<net::io_context>>& out, int n) {
    for (int i = 0; i < std::max(1, n); ++i) out.push_back(std::make_unique<net::io_context>(1));
    return *out.front();
  }

  void accept_next();
};

namespace {

Request to_request(const bhttp::request<bhttp::string_body>& msg, bool& ok) {
  Request r;
  ok = true;
  r.method = std::string(msg.method_string());
  r.target = std::string(msg.target());
  std::string_view target = msg.target();
  auto q = target.find('?');
  auto path = percent_decode(target.substr(0, q), false);
  if (!path) ok = false;
  r.path = path.value_or("");
  if (q != std::string_view::npos) {
    auto query = parse_query(target.substr(q + 1));
    if (!query) ok = false;
    r.query = query.value_or(Params{});
  }
  for (const auto& field : msg)
    r.headers.emplace_back(lower(field.name_string()), std::string(field.value()));
  r.body = msg.body();
  return r;
}

class WsSession : public WsConnection, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(Server::Impl& server, beast::tcp_stream&& stream, std::unique_ptr<ConnectionSlot> slot)
      : server_(server), ws_(std::move(stream)), slot_(std::move(slot)) {}

  void start(bhttp::request<bhttp::string_body> req, std::shared_ptr<WsHandler> handler) {
    handler_ = std::move(handler);
    beast::get_lowest_layer(ws_).expires_never();
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = server_.options.ws_idle_timeout;
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.read_message_max(server_.options.ws_message_limit);
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->finish();
      self->read();
    });
  }

  // Answers the upgrade request with a plain HTTP refusal and closes.
  void refuse(Response res) {
    closed_ = true;
    auto out = std::make_shared<bhttp::response<bhttp::string_body>>();
    out->version(11);
    out->result(static_cast<unsigned>(res.status));
    for (auto& [k, v] : res.headers) out->insert(k, v);
    out->keep_alive(false);
    out->body() = std::move(res.body);
    out->prepare_payload();
    auto& stream = beast::get_lowest_layer(ws_);
    stream.expires_after(std::chrono::seconds(10));
    bhttp::async_write(stream, *out, [self = shared_from_this(), out](beast::error_code, std::size_t) {
      beast::error_code ec;
      beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
    });
  }

  void send_text(std::string text) override {
    net::post(ws_.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
      if (self->closed_) return;
      self->queue_.push_back(std::move(text));
      if (self->queue_.size() == 1) self->write_next();
    });
  }

  void close() override {
    net::post(ws_.get_executor(), [self = shared_from_this()] {
      if (self->closed_ || self->closing_) return;
      self->closing_ = true;
      if (self->queue_.empty()) self->do_close();
    });
  }

 private:
  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->finish();
      std::string data = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      bool binary = self->ws_.got_binary();
      try {
        self->handler_->on_message(std::move(data), binary);
      } catch (const std::exception&) {
        return self->finish();
      }
      self->read();
    });
  }

  void write_next() {
    ws_.text(true);
    ws_.async_write(net::buffer(queue_.front()),
                    [self = shared_from_this()](beast::error_code ec, std::size_t) {
                      if (ec) return self->finish();
                      self->queue_.pop_front();
                      if (!self->queue_.empty()) return self->write_next();
                      if (self->closing_) self->do_close();
                    });
  }

  void do_close() {
    ws_.async_close(websocket::close_code::normal,
                    [self = shared_from_this()](beast::error_code) { self->finish(); });
  }

  void finish() {
    if (closed_) return;
    closed_ = true;
    queue_.clear();
    if (handler_) handler_->on_close();
    handler_.reset();  // breaks the handler -> connection -> handler cycle
  }

  Server::Impl& server_;
  websocket::stream<beast::tcp_stream> ws_;
  std::unique_ptr<ConnectionSlot> slot_;  // empty for a refused upgrade
  std::shared_ptr<WsHandler> handler_;
  beast::flat_buffer buffer_;
  std::deque<std::string> queue_;
  bool closed_ = false;
  bool closing_ = false;
};

// A request is parsed from what one read brought, and its answer written at once, whenever they
// fit: going through the event loop for either costs system calls and a pass of the loop, which
// on a small machine is most of what a short request costs. Waiting is left to the loop only
// when the socket has nothing to read or no room to write.
class HttpSession : public Deadlines::Watched, public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(Server::Impl& server, net::io_context& home, Deadlines& deadlines, tcp::socket&& socket,
              std::unique_ptr<ConnectionSlot> slot)
      : server_(server),
        home_(home),
        deadlines_(deadlines),
        socket_(std::move(socket)),
        slot_(std::move(slot)) {}

  void start() {
    net::dispatch(socket_.get_executor(), [self = shared_from_this()] {
      beast::error_code ec;
      self->socket_.non_blocking(true, ec);  // writes made here return rather than wait
      self->deadlines_.watch(self);
      self->read();
    });
  }

  // Closing cancels whatever waits on the socket; its handler sees operation_aborted and ends.
  void expire_if_due(Deadlines::Clock::time_point now) override {
    if (now < deadline_) return;
    deadline_ = kNever;
    beast::error_code ec;
    socket_.close(ec);
  }

 private:
  static constexpr Deadlines::Clock::time_point kNever = Deadlines::Clock::time_point::max();

  void expires_after(std::chrono::seconds limit) { deadline_ = Deadlines::Clock::now() + limit; }

  // A kept-alive connection may wait `idle_timeout` for the first byte of its next request; from
  // that byte on, the header must be complete within `header_timeout`, and the body within
  // `read_timeout` once the header is.
  void read() {
    parser_.emplace();
    parser_->header_limit(16 * 1024);
    // How large the body may be depends on the request (an upload may be larger than anything
    // else): it is set once the header is in. Until then the parser stops after each part, so
    // that none of the body is parsed before. (No limit would be `none`, which Beast's check of a
    // declared length takes as smaller than any length.)
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    parser_->eager(false);
    body_refusal_.reset();
    if (buffer_.size() > 0) return on_bytes();  // the start of the next request came with the last
    expires_after(server_.options.idle_timeout);
    socket_.async_read_some(buffer_.prepare(16 * 1024),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return self->on_read(ec);
                              self->buffer_.commit(n);
                              self->on_bytes();
                            });
  }

  bool header_complete() const {
    auto data = buffer_.cdata();
    return std::string_view(static_cast<const char*>(data.data()), data.size()).find("\r\n\r\n") !=
           std::string_view::npos;
  }

  void on_bytes() {
    if (!header_complete()) return read_header();
    beast::error_code ec;
    parse_buffered(ec, true);
    if (ec) return on_read(ec);
    if (!parser_->is_header_done()) return read_header();
    on_header();
  }

  // Feeds the parser what has been read so far, up to the end of the header or of the message,
  // under the same header and body limits.
  void parse_buffered(beast::error_code& ec, bool header_only) {
    while (buffer_.size() > 0 && !(header_only ? parser_->is_header_done() : parser_->is_done())) {
      std::size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec == bhttp::error::need_more) ec = {};
      if (ec || used == 0) return;
    }
  }

  void read_header() {
    expires_after(server_.options.header_timeout);
    bhttp::async_read_header(socket_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                               if (ec) return self->on_read(ec);
                               self->on_header();
                             });
  }

  void on_header() {
    expires_after(server_.options.read_timeout);
    beast::error_code ec;
    limit_body(ec);
    if (!ec) parse_buffered(ec, false);
    if (ec || parser_->is_done()) return on_read(ec);
    bhttp::async_read(socket_, buffer_, *parser_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
  }

  // A declared length past the limit is refused before any of the body is read; a chunked body
  // is counted by the parser as it comes.
  void limit_body(beast::error_code& ec) {
    std::uint64_t limit = server_.options.body_limit;
    auto declared = parser_->content_length();
    if (server_.options.larger_body_limit && (parser_->chunked() || (declared && *declared > limit))) {
      const auto& head = parser_->get();
      std::string_view target = head.target();
      auto path = percent_decode(target.substr(0, target.find('?')), false);
      auto route = path ? server_.options.larger_body_limit(head.method_string(), *path) : std::nullopt;
      if (route) {
        limit = route->bytes;
        body_refusal_ = std::move(route->refusal);
      }
    }
    if (declared && *declared > limit) {
      ec = bhttp::error::body_limit;
      return;
    }
    parser_->body_limit(limit);
    parser_->eager(true);
  }

  void on_read(beast::error_code ec) {
    // A peer that closes between requests (eof before any byte of the next one) is done, not
    // malformed: it gets no answer; nor does one whose deadline passed (its socket is closed).
    if (ec == bhttp::error::end_of_stream || ec == net::error::eof || ec == net::error::operation_aborted ||
        ec == net::error::bad_descriptor)
      return shutdown();
    if (ec == bhttp::error::body_limit) {
      if (body_refusal_) return write(std::move(*body_refusal_), false, false);
      return reply_and_close(
          413, R"({"code":"PGRST413","message":"Payload Too Large","details":null,"hint":null})");
    }
    if (ec == bhttp::error::header_limit) {
      return reply_and_close(
          431, R"({"code":"431","message":"Request header fields too large","details":null,"hint":null})");
    }
    if (ec)
      return reply_and_close(
          400, R"({"code":"400","message":"Malformed HTTP request","details":null,"hint":null})");

    auto msg = parser_->release();
    bool ok = true;
    Request req = to_request(msg, ok);
    req.remote_address = slot_->address();
    if (!ok) {
      return reply_and_close(
          400,
          R"({"code":"400","message":"Malformed percent-encoding in the request target","details":null,"hint":null})");
    }

    if (websocket::is_upgrade(msg)) {
      deadline_ = kNever;  // the socket leaves this session; the WebSocket keeps its own time
      // A socket upgraded leaves the HTTP count for the WebSocket one, which has caps of its own.
      auto ws_slot = ConnectionSlot::take(server_.counts, Kind::websocket, slot_->address());
      bool counted = ws_slot != nullptr;
      auto session = std::make_shared<WsSession>(
          server_, beast::tcp_stream(server_.to_ws_thread(std::move(socket_))), std::move(ws_slot));
      if (!counted) {
        session->refuse(Response::json(
            503, R"({"code":"503","message":"Too many open sockets","details":null,"hint":null})"));
        return;
      }
      WsAccept accepted = server_.ws(req, session);
      if (!accepted.handler) {
        session->refuse(std::move(accepted.refusal));
        return;
      }
      session->start(std::move(msg), std::move(accepted.handler));
      return;
    }

    bool head = msg.method() == bhttp::verb::head, keep_alive = msg.keep_alive();
    // Work handed to another thread (password hashing) takes the time it takes; the answer then
    // has `read_timeout` to be written, as every answer has.
    deadline_ = kNever;
    // An answer given on this connection's thread is written at once; one from another thread
    // (after slow work) is handed over.
    auto respond = [self = shared_from_this(), head, keep_alive](Response res) {
      if (self->home_.get_executor().running_in_this_thread())
        return self->write(std::move(res), head, keep_alive);
      net::post(self->socket_.get_executor(), [self, res = std::move(res), head, keep_alive]() mutable {
        self->write(std::move(res), head, keep_alive);
      });
    };
    try {
      server_.http(std::move(req), respond);
    } catch (const std::exception&) {
      respond(Response::json(500, R"({"code":"500","message":"Internal error","details":null,"hint":null})"));
    }
  }

  void write(Response res, bool head, bool keep_alive) {
    expires_after(server_.options.read_timeout);
    auto out = std::make_shared<bhttp::response<bhttp::string_body>>();
    out->version(11);
    out->result(static_cast<unsigned>(res.status));
    for (auto& [k, v] : res.headers) out->insert(k, v);
    out->keep_alive(keep_alive && !server_.stopping);
    if (head) {
      out->content_length(res.body.size());
    } else {
      out->body() = std::move(res.body);
      out->prepare_payload();
    }
    bool close = !out->keep_alive();
    auto sr = std::make_shared<bhttp::response_serializer<bhttp::string_body>>(*out);
    // As much as the socket takes now; the loop waits for room only if something is left.
    beast::error_code ec;
    if (head)
      bhttp::write_header(socket_, *sr, ec);
    else
      bhttp::write(socket_, *sr, ec);
    if (ec != net::error::would_block && ec != net::error::try_again) return written(ec, close);
    auto done = [self = shared_from_this(), out, sr, close](beast::error_code ec, std::size_t) {
      self->written(ec, close);
    };
    if (head)
      bhttp::async_write_header(socket_, *sr, std::move(done));
    else
      bhttp::async_write(socket_, *sr, std::move(done));
  }

  void written(beast::error_code ec, bool close) {
    if (ec || close) return shutdown();
    read();
  }

  void reply_and_close(int status, std::string body) {
    Response res = Response::json(status, std::move(body));
    write(std::move(res), false, false);
  }

  void shutdown() {
    beast::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    // Reading on (and discarding) what the peer still sends lets it see our answer: closing with
    // unread input would reset the connection first. Bounded in bytes and time.
    expires_after(std::chrono::seconds(5));
    drain();
  }

  void drain() {
    if (drained_ > 64 * 1024 * 1024) return;
    socket_.async_read_some(net::buffer(discard_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return;
                              self->drained_ += n;
                              self->drain();
                            });
  }

  Server::Impl& server_;
  net::io_context& home_;  // single-threaded: the thread this connection is served on
  Deadlines& deadlines_;
  tcp::socket socket_;
  Deadlines::Clock::time_point deadline_ = kNever;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::optional<Response> body_refusal_;  // the route's own answer to a body past its limit
  std::unique_ptr<ConnectionSlot> slot_;
  std::array<char, 16384> discard_{};
  std::size_t drained_ = 0;
};

}  // namespace

void Server::Impl::accept_next() {
  std::size_t index = next_context++ % contexts.size();
  net::io_context& target = *contexts[index];
  Deadlines& deadlines_of_target = *deadlines[index];
  acceptor.async_accept(target, [this, &target, &deadlines_of_target](beast::error_code ec,
                                                                      tcp::socket socket) {
    if (stopping) return;
    if (!ec) {
      beast::error_code ignored;
      auto peer = socket.remote_endpoint(ignored);
      auto slot = ignored ? nullptr : ConnectionSlot::take(counts, Kind::http, peer.address().to_string());
      if (!slot) {
        socket.close(ignored);
      } else {
        socket.set_option(tcp::no_delay(true), ignored);  // answers go out whole, never held back
        std::make_shared<HttpSession>(*this, target, deadlines_of_target, std::move(socket), std::move(slot))
            ->start();
      }
    }
    accept_next();
  });
}

Server::Server(ServerOptions options, HttpHandler http, WsFactory ws)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(http), std::move(ws))) {}

Server::~Server() {
  stop();
}

std::uint16_t Server::listen() {
  auto address = net::ip::make_address(impl_->options.address);
  tcp::endpoint endpoint{address, impl_->options.port};
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(net::socket_base::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen(net::socket_base::max_listen_connections);
  impl_->accept_next();
  return impl_->acceptor.local_endpoint().port();
}

void Server::run() {
  std::vector<std::thread> pool;
  for (std::size_t i = 1; i < impl_->contexts.size(); ++i)
    pool.emplace_back([this, i] { impl_->contexts[i]->run(); });
  for (auto& c : impl_->ws_contexts) pool.emplace_back([&c] { c->run(); });
  impl_->contexts[0]->run();
  for (auto& t : pool) t.join();
}

void Server::stop() {
  if (impl_->stopping.exchange(true)) return;
  net::post(impl_->ioc, [this] {
    beast::error_code ec;
    impl_->acceptor.close(ec);
  });
  for (auto& c : impl_->contexts) c->stop();
  for (auto& c : impl_->ws_contexts) c->stop();
}

}  // namespace tambry::http
