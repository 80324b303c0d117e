// `make bench` (cloud part): a REST read of one row through services/cloud
// against the same query straight over libpq (the floor, measured in the same
// run), requests per second with 16 concurrent keep-alive clients, and a mix of
// reads and compare-and-swap updates at 32 clients against the same statements
// (built by the service's own SQL module) over libpq. Loopback only; every loop
// is bounded in count and time. Where a REST read's time goes is printed step by step: each
// step of the service's own code timed alone in this process, and the sockets as what is left.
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

#include "app.hpp"
#include "crypto.hpp"
#include "http.hpp"
#include "pg.hpp"
#include "sql.hpp"

using Clock = std::chrono::steady_clock;

namespace {

// A minimal keep-alive HTTP/1.1 client for loopback requests.
class HttpClient {
 public:
  explicit HttpClient(int port, std::string request = "") : request_(std::move(request)) {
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

  // Sends the fixed request and returns the body of a 200 answer.
  std::string get() { return exchange(request_); }

  // Sends `request` and returns the body of the answer, which must be 200 or 201 unless `status`
  // is given to take the answer's status.
  std::string exchange(const std::string& request, int* status = nullptr) {
    if (write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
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
        if (status)
          *status = std::stoi(buf.substr(9, 3));
        else if (buf.compare(0, 12, "HTTP/1.1 200") != 0 && buf.compare(0, 12, "HTTP/1.1 201") != 0)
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

// Runs `client(i, stop)` on `count` threads for `seconds`; answers the operations per second
// that the clients counted.
template <class F>
double throughput(int count, int seconds, F client) {
  std::atomic<long> done{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&, i] {
      try {
        client(i, stop, done);
      } catch (const std::exception& e) {
        std::cerr << "cloud_bench: client " << i << ": " << e.what() << "\n";
        std::exit(1);
      }
    });
  auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop = true;
  for (auto& t : threads) t.join();
  return static_cast<double>(done) / std::chrono::duration<double>(Clock::now() - start).count();
}

// What a syncing device does: read its row's updated_at, then write its workspace only where
// updated_at is still that value. Each of `clients` owns its row, so every swap succeeds; an
// operation is one read or one swap.
void mixed_read_cas(const nlohmann::json& stack, int port, tambry::pg::Connection& db, int clients) {
  using tambry::cloud::build_select;
  using tambry::cloud::build_update;
  using tambry::cloud::parse_filter;
  using tambry::cloud::parse_select;
  std::vector<std::string> users, tokens, claims;
  std::int64_t now = tambry::crypto::unix_now();
  for (int i = 0; i < clients; ++i) {
    std::string id = tambry::crypto::uuid_v4();
    db.exec(
        {"insert into auth.users (id, email) values ($1::uuid, $2)", {id, "bench-" + id + "@example.test"}});
    db.exec({"insert into public.board_states (user_id, data) values ($1::uuid, '{}')", {id}});
    users.push_back(id);
    tokens.push_back(tambry::crypto::jwt_sign(
        {{"sub", id}, {"role", "authenticated"}, {"aud", "authenticated"}, {"exp", now + 3600}},
        stack["jwtSecret"].get<std::string>()));
    claims.push_back(nlohmann::json{{"sub", id}, {"role", "authenticated"}}.dump());
  }
  auto catalog = tambry::cloud::Catalog::load(db, "public");
  const tambry::cloud::Table& table = *catalog.table("board_states");
  const std::string data = R"({"data":{"boards":[{"id":"b1","name":"Bench","cards":[1,2,3]}]}})";
  auto updated_at = [](const std::string& array_text) {
    return nlohmann::json::parse(array_text).at(0).at("updated_at").get<std::string>();
  };

  double rest = throughput(clients, 3, [&](int i, std::atomic<bool>& stop, std::atomic<long>& done) {
    HttpClient c(port);
    std::string head = "Host: 127.0.0.1\r\napikey: " + stack["publishableKey"].get<std::string>() +
                       "\r\nAuthorization: Bearer " + tokens[i] + "\r\n";
    std::string read = "GET /rest/v1/board_states?select=data,updated_at&user_id=eq." + users[i] +
                       " HTTP/1.1\r\n" + head + "Accept-Profile: public\r\n\r\n";
    while (!stop) {
      std::string seen = updated_at(c.exchange(read));
      std::string swap = "PATCH /rest/v1/board_states?user_id=eq." + users[i] + "&updated_at=eq." +
                         tambry::http::percent_encode(seen) + "&select=updated_at HTTP/1.1\r\n" + head +
                         "Content-Profile: public\r\nContent-Type: application/json\r\nPrefer: "
                         "return=representation\r\nContent-Length: " +
                         std::to_string(data.size()) + "\r\n\r\n" + data;
      if (c.exchange(swap).find("updated_at") == std::string::npos)
        throw std::runtime_error("the swap missed");
      done += 2;
    }
  });

  double floor = throughput(clients, 3, [&](int i, std::atomic<bool>& stop, std::atomic<long>& done) {
    tambry::pg::Connection c(stack["dbUri"].get<std::string>());
    tambry::cloud::ReadPlan read;
    read.select = parse_select("data,updated_at");
    read.filters = {parse_filter("user_id", "eq." + users[i])};
    auto values = nlohmann::json::parse(data);
    while (!stop) {
      auto r = c.run_as("authenticated", claims[i], {build_select(table, read)});
      tambry::cloud::WritePlan swap;
      swap.select = parse_select("updated_at");
      swap.returning = tambry::cloud::Returning::representation;
      swap.filters = {parse_filter("user_id", "eq." + users[i]),
                      parse_filter("updated_at", "eq." + updated_at(r[0].get(0, 0)))};
      tambry::pg::Transaction tx(c, "authenticated", claims[i]);
      if (tx.exec(build_update(table, values, swap)).get(0, 1) != "1")
        throw std::runtime_error("the swap missed");
      tx.commit();
      done += 2;
    }
  });

  for (const auto& id : users) db.exec({"delete from auth.users where id = $1::uuid", {id}});
  std::printf(
      "   mixed read / compare-and-swap, %d clients: %.0f ops/s over REST vs %.0f ops/s for the same "
      "statements over libpq: ratio %.2fx\n",
      clients, rest, floor, floor / rest);
}

// /health asked again and again while 16 wrong-password sign-ins arrive at once: password hashing
// (Argon2id, 64 MiB) must not hold the threads that answer everything else.
void health_during_sign_ins(const nlohmann::json& stack, int port) {
  const int sign_ins = 16;
  std::atomic<int> pending{sign_ins};
  std::vector<int> statuses(sign_ins);
  std::vector<std::thread> threads;
  std::string key = stack["publishableKey"].get<std::string>();
  for (int i = 0; i < sign_ins; ++i)
    threads.emplace_back([&, i] {
      std::string body =
          R"({"email":"nobody-)" + tambry::crypto::uuid_v4() + R"(@example.test","password":"wrong"})";
      HttpClient c(port);
      c.exchange("POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key +
                     "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n\r\n" + body,
                 &statuses[static_cast<std::size_t>(i)]);
      --pending;
    });
  HttpClient health(port, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  std::vector<double> ms;
  auto deadline = Clock::now() + std::chrono::seconds(20);
  do {
    auto start = Clock::now();
    health.get();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  } while (pending > 0 && Clock::now() < deadline);
  for (auto& t : threads) t.join();
  std::sort(ms.begin(), ms.end());
  auto count = [&](int status) { return std::count(statuses.begin(), statuses.end(), status); };
  // Asked back to back, a stall is one slow ask among thousands: the longest one is the figure.
  std::printf(
      "   /health while %d wrong-password sign-ins arrive at once: longest %.1f ms, p50 %.2f ms over %zu "
      "asks "
      "(sign-ins: %ld refused as wrong, %ld turned away as too many at once)\n",
      sign_ins, ms.back(), ms[ms.size() / 2], ms.size(), count(400), count(503));
}

// The service's own request handling, run in this process on the same database: its steps one by
// one, then the whole handler; what a REST read costs beyond the handler is sockets and framing.
void rest_read_steps(const nlohmann::json& stack, const std::string& user_id, const std::string& token,
                     const std::string& request, double rest_us, double health_us) {
  using namespace tambry;
  cloud::Config config;
  config.db_uri = config.api_db_uri = stack["dbUri"].get<std::string>();
  config.jwt_secret = stack["jwtSecret"].get<std::string>();
  config.publishable_key = stack["publishableKey"].get<std::string>();
  config.secret_key = stack["secretKey"].get<std::string>();
  config.pool_size = 1;
  cloud::App app(config);

  http::Request req;
  req.method = "GET";
  req.target = request.substr(4, request.find(' ', 4) - 4);
  req.path = "/rest/v1/board_states";
  std::string query_text = req.target.substr(req.target.find('?') + 1);
  req.query = *http::parse_query(query_text);
  req.headers = {{"host", "127.0.0.1"},
                 {"apikey", config.publishable_key},
                 {"authorization", "Bearer " + token},
                 {"accept-profile", "public"}};
  auto catalog = app.catalog();
  const cloud::Table& table = *catalog->table("board_states");
  cloud::ReadPlan plan;
  plan.select = cloud::parse_select("*");
  plan.filters = {cloud::parse_filter("user_id", "eq." + user_id)};
  cloud::Caller who = app.caller(req);
  pg::Query plain{"select * from public.board_states where user_id = $1", {user_id}};
  pg::Query answer = cloud::build_select(table, plan);

  auto median_of = [](auto&& f) {
    std::vector<double> v;
    for (int round = 0; round < 5; ++round) v.push_back(per_op_us(300, f));
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  double parse = median_of([&] {
    auto q = http::parse_query(query_text);
    cloud::ReadPlan p;
    p.select = cloud::parse_select(q->at(0).second);
    p.filters = {cloud::parse_filter(q->at(1).first, q->at(1).second)};
  });
  double auth = median_of([&] { app.caller(req); });
  double build = median_of([&] { cloud::build_select(table, plan); });
  // The plain select and the service's statement take turns, so load from elsewhere falls on both.
  std::vector<double> plain_times, answer_times;
  for (int round = 0; round < 5; ++round)
    for (auto [q, times] : {std::pair{&plain, &plain_times}, std::pair{&answer, &answer_times}})
      times->push_back(per_op_us(300, [&, q = q] {
        auto lease = app.api.acquire();
        lease->run_as(who.role, who.claims_text, {*q});
      }));
  std::sort(plain_times.begin(), plain_times.end());
  std::sort(answer_times.begin(), answer_times.end());
  double sql_plain = plain_times[2];
  double sql_answer = answer_times[2];
  double whole = median_of([&] {
    if (app.handle_now(req).status != 200) throw std::runtime_error("the handler did not answer 200");
  });
  double rest = whole - parse - auth - build - sql_answer;
  std::printf("   where a one-row REST read's time goes (each step alone, median us):\n");
  std::printf("     query string and filters parsed: %.1f\n", parse);
  std::printf("     apikey and bearer token checked (JWT verify, claims): %.1f\n", auth);
  std::printf("     SQL built: %.1f\n", build);
  std::printf(
      "     SQL run under the caller's role and claims: %.1f, of which the JSON answer built by the "
      "database %.1f\n",
      sql_answer, sql_answer - sql_plain);
  std::printf("     routing, answer and headers: %.1f (whole handler %.1f)\n", rest > 0 ? rest : 0.0, whole);
  std::printf("     HTTP framing, sockets and wake-ups (REST read minus the handler): %.1f\n",
              rest_us - whole);
  std::printf("     an HTTP round trip with no database work (GET /health): %.1f\n", health_us);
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

    // The floor is what a libpq client sends to read the same row under the same row-level
    // security: the role and claims set and the service's own select, in one round trip, each
    // statement prepared once. Two lighter references are printed beside it: a bare select of the
    // row in the same transaction, and one as the superuser with no role or claims (its policies
    // are never consulted, so it reads less than the service must).
    std::string claims = nlohmann::json{{"sub", user_id}, {"role", "authenticated"}}.dump();
    auto catalog = tambry::cloud::Catalog::load(db, "public");
    tambry::cloud::ReadPlan plan;
    plan.select = tambry::cloud::parse_select("*");
    plan.filters = {tambry::cloud::parse_filter("user_id", "eq." + user_id)};
    const tambry::pg::Query same = tambry::cloud::build_select(*catalog.table("board_states"), plan);
    auto floor_read = [&] {
      if (db.run_as("authenticated", claims, {same})[0].get(0, 1) != "1")
        throw std::runtime_error("the floor read no row");
    };
    const tambry::pg::Query bare{"select * from public.board_states where user_id = $1", {user_id}};
    auto tx_read = [&] {
      if (db.run_as("authenticated", claims, {bare})[0].rows() != 1)
        throw std::runtime_error("the transaction read no row");
    };
    auto bare_read = [&] {
      if (db.exec(bare).rows() != 1) throw std::runtime_error("the bare read no row");
    };
    std::string request =
        "GET /rest/v1/board_states?select=*&user_id=eq." + user_id +
        " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + stack["publishableKey"].get<std::string>() +
        "\r\nAuthorization: Bearer " + token + "\r\nAccept-Profile: public\r\n\r\n";
    HttpClient one(port, request);
    if (one.get().find(user_id) == std::string::npos)
      throw std::runtime_error("REST read did not return the row");
    auto rest_read = [&] { one.get(); };
    HttpClient health(port, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    auto health_read = [&] { health.get(); };

    // Interleaved rounds, so that load from other processes on this machine falls on floor and
    // subject alike; the median round is reported.
    std::vector<double> floors, txs, bares, rests, healths, ratios, tx_ratios, bare_ratios, hop_ratios;
    for (int round = 0; round < 9; ++round) {
      floors.push_back(per_op_us(300, floor_read));
      txs.push_back(per_op_us(300, tx_read));
      bares.push_back(per_op_us(300, bare_read));
      healths.push_back(per_op_us(300, health_read));
      rests.push_back(per_op_us(300, rest_read));
      ratios.push_back(rests.back() / floors.back());
      tx_ratios.push_back(rests.back() / txs.back());
      bare_ratios.push_back(rests.back() / bares.back());
      hop_ratios.push_back((floors.back() + healths.back()) / floors.back());
    }
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };

    // 16 concurrent clients, each on its own connection, for a fixed time.
    double per_second = throughput(16, 3, [&](int, std::atomic<bool>& stop, std::atomic<long>& done) {
      HttpClient c(port, request);
      while (!stop) {
        c.get();
        ++done;
      }
    });

    std::printf("== cloud REST (services/cloud)\n");
    std::printf(
        "   one-row read: %.0f us over REST vs %.0f us for the same statements over libpq (role and "
        "claims, the select; one round trip, prepared): ratio %.2fx (aim <= 1.5x)\n",
        median(rests), median(floors), median(ratios));
    std::printf("   against a bare select of the row in the same transaction: %.0f us: ratio %.2fx\n",
                median(txs), median(tx_ratios));
    std::printf(
        "   against a bare select as the superuser, no role or claims (not prepared): %.0f us: ratio "
        "%.2fx\n",
        median(bares), median(bare_ratios));
    // A service between the client and the database adds an HTTP round trip to the floor whatever
    // its handler does: printed so that the ratio can be read against that.
    std::printf(
        "   the floor plus an HTTP round trip with no database work (GET /health): %.0f us: ratio %.2fx\n",
        median(floors) + median(healths), median(hop_ratios));
    std::printf("   16 concurrent keep-alive clients: %.0f requests/s\n", per_second);
    rest_read_steps(stack, user_id, token, request, median(rests), median(healths));
    db.exec({"delete from auth.users where id = $1::uuid", {user_id}});
    mixed_read_cas(stack, port, db, 32);
    health_during_sign_ins(stack, port);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "cloud_bench: " << e.what() << "\n";
    return 1;
  }
}
