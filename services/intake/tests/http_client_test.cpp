/*
 * Runs the HTTP client against real loopback servers and checks what it returns or throws. Each
 * test starts a Peer whose handler plays the remote side, points a client at the peer's base
 * address and compares the outcome with what the handler did. An error status comes back as an
 * ordinary response, while an oversized, late or unreachable answer is thrown as a ClientError
 * carrying a kind.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "http.hpp"
#include "http_client.hpp"

using namespace tambry::http;

namespace {

// A real server on a free loopback port, answering with `handler`, for the life of the fixture.
class Peer {
 public:
  // listen() yields the port before the thread starts, so base() is valid as soon as the
  // constructor returns.
  explicit Peer(HttpHandler handler) : server_(ServerOptions{}, std::move(handler), nullptr) {
    port_ = server_.listen();
    thread_ = std::thread([this] { server_.run(); });
  }
  // The thread lasts as long as run() does, so stop() has to come before join().
  ~Peer() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

 private:
  Server server_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace

TEST(HttpClient, SendsMethodPathHeadersAndBodyToTheBaseAddress) {
  Peer peer([](Request req, Respond respond) {
    std::string seen = req.method + " " + req.target + " " +
                       (req.header("authorization") ? *req.header("authorization") : "-") + " " +
                       (req.header("content-type") ? *req.header("content-type") : "-") + " " + req.body;
    respond(Response::json(201, seen).set("X-Peer", "yes"));
  });
  // The base ends in a slash and the path begins with one, yet the handler must see /v1/chat with
  // a single slash between.
  HttpClient client({peer.base() + "/"});
  auto r = client.send_json("POST", "/chat?x=1", {{"Authorization", "Bearer k"}}, R"({"a":1})");
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.body, R"(POST /v1/chat?x=1 Bearer k application/json {"a":1})");
  ASSERT_NE(r.header("x-peer"), nullptr);
  EXPECT_EQ(*r.header("x-peer"), "yes");
  auto g = client.request("GET", "/models");
  EXPECT_EQ(g.body.substr(0, 15), "GET /v1/models ");
}

TEST(HttpClient, ErrorStatusesAreAnswersNotFailures) {
  Peer peer([](Request, Respond respond) { respond(Response::json(503, R"({"error":"down"})")); });
  auto r = HttpClient({peer.base()}).request("GET", "/x");
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.body, R"({"error":"down"})");
}

TEST(HttpClient, FailsClearlyWithoutAnAnswer) {
  Peer big([](Request, Respond respond) { respond(Response::json(200, std::string(5000, 'x'))); });
  // The handler returns at once and a detached thread answers after 2 s, long after the client's
  // 300 ms limit. That thread holds its own copy of respond.
  Peer silent([](Request, Respond respond) {
    std::thread([respond] {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      respond(Response::json(200, "{}"));
    }).detach();
  });
  struct Case {
    const char* name;
    ClientOptions options;
    ClientError::Kind kind;
  } cases[] = {
      {"answer past the cap",
       {big.base(), std::chrono::seconds(5), std::chrono::seconds(5), 4096},
       ClientError::Kind::too_large},
      {"no answer in time",
       {silent.base(), std::chrono::seconds(5), std::chrono::milliseconds(300), 4096},
       ClientError::Kind::timeout},
      {"nothing listening",
       {"http://127.0.0.1:1", std::chrono::seconds(5), std::chrono::seconds(5), 4096},
       ClientError::Kind::connect},
      {"not http",
       {"file:///etc", std::chrono::seconds(5), std::chrono::seconds(5), 4096},
       ClientError::Kind::other},
  };
  // Construction sits inside the try as well, so a bad address may be refused there or in
  // request().
  for (const auto& c : cases) {
    try {
      HttpClient(c.options).request("GET", "/x");
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const ClientError& e) {
      EXPECT_EQ(e.kind, c.kind) << c.name << ": " << e.what();
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the slow answer ends before its server
}
