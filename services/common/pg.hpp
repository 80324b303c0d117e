// A small libpq connection pool. Every request's statements run in one transaction under the
// caller's role and claims; run_as() pipelines them so a request costs one round trip.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace tambry::pg {

// An error reported by the server (or the connection), with the fields clients are shown.
struct Error : std::runtime_error {
  std::string sqlstate;  // "08006" for a lost connection
  std::string detail;
  std::string hint;
  Error(std::string sqlstate_, const std::string& message, std::string detail_ = "", std::string hint_ = "")
      : std::runtime_error(message),
        sqlstate(std::move(sqlstate_)),
        detail(std::move(detail_)),
        hint(std::move(hint_)) {}
};

using Value = std::optional<std::string>;

struct Query {
  std::string sql;
  std::vector<Value> params;
};

class Result {
 public:
  Result() = default;
  explicit Result(pg_result* r);
  int rows() const;
  int columns() const;
  bool is_null(int row, int col) const;
  std::string get(int row, int col) const;  // "" for NULL
  Value value(int row, int col) const;
  std::string column_name(int col) const;
  long affected() const;

 private:
  std::shared_ptr<pg_result> r_;
};

class Connection {
 public:
  explicit Connection(const std::string& conninfo);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Result exec(const Query& q);  // outside a transaction it autocommits
  Result exec(const std::string& sql) { return exec(Query{sql, {}}); }
  // Several statements without parameters (a trusted script, never request input).
  void exec_script(const std::string& sql);
  // Runs the queries in one transaction as `role` ("anon", "authenticated" or "service_role") with
  // `claims` as request.jwt.claims, in one pipeline; throws the first failure, after rolling back.
  std::vector<Result> run_as(std::string_view role, const std::string& claims,
                             const std::vector<Query>& queries);
  bool ok() const;
  // ok(), and the server has not begun to end the connection (a restart leaves every pooled
  // connection looking fine until its next statement fails).
  bool alive();
  bool in_transaction() const;
  void reset();
  pg_conn* raw() { return c_; }

 private:
  void forget_statements();
  static constexpr std::size_t kMaxPrepared = 256;
  pg_conn* c_ = nullptr;
  std::unordered_map<std::string, std::string> prepared_;  // statement text -> prepared name
  unsigned long statements_ = 0;
};

// Throws unless role is one of the three API roles.
const char* checked_role(std::string_view role);

// BEGIN; SET LOCAL ROLE; claims — for requests that need several steps with work in between.
class Transaction {
 public:
  Transaction(Connection& c, std::string_view role, const std::string& claims);
  ~Transaction();
  Result exec(const Query& q) { return c_.exec(q); }
  void commit();

 private:
  Connection& c_;
  bool done_ = false;
};

class Pool {
 public:
  Pool(std::string conninfo, std::size_t size);

  class Lease {
   public:
    Lease(Pool* pool, std::unique_ptr<Connection> c) : pool_(pool), c_(std::move(c)) {}
    Lease(Lease&&) = default;
    ~Lease();
    Connection* operator->() { return c_.get(); }
    Connection& operator*() { return *c_; }

   private:
    Pool* pool_;
    std::unique_ptr<Connection> c_;
  };

  // Waits up to `wait` for a free connection; throws Error("53300") when none comes.
  Lease acquire(std::chrono::milliseconds wait = std::chrono::seconds(10));
  const std::string& conninfo() const { return conninfo_; }

 private:
  void release(std::unique_ptr<Connection> c);
  std::string conninfo_;
  std::size_t size_;
  std::size_t open_ = 0;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::mutex mu_;
  std::condition_variable cv_;
};

}  // namespace tambry::pg
