// `make bench` (cloud part): a REST read of one row through services/cloud
// against the same query straight over libpq (the floor, measured in the same
// run), and requests per second with 16 concurrent keep-alive clients. Loopback
// only; every loop is bounded in count and time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "crypto.hpp"
#include "pg.hpp"

using Clock = std::chrono::steady_clock;

namespace {

// A minimal keep-alive HTTP/1.1 client for loopback GETs.
class HttpClient {
 public:
  HttpClient(int port, std::string request) : request_(std::move(request)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("connect failed");
    int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~HttpClient() { close(fd_); }

  // Sends the request and returns the body of a 200 answer.
  std::string get() {
    if (write(fd_, request_.data(), request_.size()) != static_cast<ssize_t>(request_.size()))
      throw std::runtime_error("write failed");
    std::string buf;
    char chunk[8192];
    std::size_t header_end = std::string::npos;
    std::size_t length = 0;
    while (true) {
      ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("connection closed");
      buf.append(chunk, static_cast<std::size_t>(n));
      if (header_end == std::string::npos) {
        header_end = buf.find("\r\n\r\n");
        if (header_end == std::string::npos) continue;
        if (buf.compare(0, 12, "HTTP/1.1 200") != 0)
          throw std::runtime_error("unexpected answer: " + buf.substr(0, 200));
        auto cl = buf.find("Content-Length: ");
        length = std::stoul(buf.substr(cl + 16));
      }
      if (buf.size() >= header_end + 4 + length) return buf.substr(header_end + 4, length);
    }
  }

 private:
  int fd_;
  std::string request_;
};

template <class F>
double per_op_us(int iterations, F&& f) {
  for (int i = 0; i < iterations / 10; ++i) f();  // warm-up
  auto start = Clock::now();
  for (int i = 0; i < iterations; ++i) f();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / iterations;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: cloud_bench STACK_JSON\n";
    return 2;
  }
  try {
    std::ifstream in(argv[1]);
    auto stack = nlohmann::json::parse(in);
    std::string url = stack["url"];
    int port = std::stoi(url.substr(url.rfind(':') + 1));
    tambry::pg::Connection db(stack["dbUri"].get<std::string>());

    std::string user_id = tambry::crypto::uuid_v4();
    db.exec({"insert into auth.users (id, email) values ($1::uuid, $2)",
             {user_id, "bench-" + user_id + "@example.test"}});
    db.exec(
        {"insert into public.board_states (user_id, data) values "
         "($1::uuid, '{\"boards\":[{\"id\":\"b1\",\"name\":\"Bench\"}]}')",
         {user_id}});
    std::int64_t now = tambry::crypto::unix_now();
    std::string token = tambry::crypto::jwt_sign(
        {{"sub", user_id}, {"role", "authenticated"}, {"aud", "authenticated"}, {"exp", now + 3600}},
        stack["jwtSecret"].get<std::string>());

    const std::string sql = "select * from public.board_states where user_id = $1";
    auto floor_read = [&] {
      if (db.exec({sql, {user_id}}).rows() != 1) throw std::runtime_error("the floor read no row");
    };
    // The same read inside the transaction every request runs in (role and claims), pipelined as
    // the service sends it: what is left above this is the HTTP layer's own cost.
    std::string claims = nlohmann::json{{"sub", user_id}, {"role", "authenticated"}}.dump();
    auto tx_read = [&] {
      if (db.run_as("authenticated", claims, {{sql, {user_id}}})[0].rows() != 1)
        throw std::runtime_error("the transaction read no row");
    };
    std::string request =
        "GET /rest/v1/board_states?select=*&user_id=eq." + user_id +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + stack["publishableKey"].get<std::string>() +
        "\r\nAuthorization: Bearer " + token + "\r\nAccept-Profile: public\r\n\r\n";
    HttpClient one(port, request);
    if (one.get().find(user_id) == std::string::npos)
      throw std::runtime_error("REST read did not return the row");
    auto rest_read = [&] { one.get(); };

    // Interleaved rounds, so that load from other processes on this machine falls on floor and
    // subject alike; the median round is reported.
    std::vector<double> floors, txs, rests, ratios, tx_ratios;
    for (int round = 0; round < 9; ++round) {
      floors.push_back(per_op_us(300, floor_read));
      txs.push_back(per_op_us(300, tx_read));
      rests.push_back(per_op_us(300, rest_read));
      ratios.push_back(rests.back() / floors.back());
      tx_ratios.push_back(rests.back() / txs.back());
    }
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };

    // 16 concurrent clients, each on its own connection, for a fixed time.
    std::atomic<long> done{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < 16; ++i)
      clients.emplace_back([&] {
        HttpClient c(port, request);
        while (!stop) {
          c.get();
          ++done;
        }
      });
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    for (auto& t : clients) t.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    db.exec({"delete from auth.users where id = $1::uuid", {user_id}});
    std::printf("== cloud REST (services/cloud)\n");
    std::printf("   one-row read: %.0f us over REST vs %.0f us over libpq (floor): ratio %.2fx (aim <= 2x)\n",
                median(rests), median(floors), median(ratios));
    std::printf("   the same read in the per-request transaction over libpq: %.0f us: REST ratio %.2fx\n",
                median(txs), median(tx_ratios));
    std::printf("   16 concurrent keep-alive clients: %.0f requests/s\n",
                static_cast<double>(done) / seconds);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "cloud_bench: " << e.what() << "\n";
    return 1;
  }
}
