#include "pg.hpp"

#include <poll.h>

#include <libpq-fe.h>

namespace tambry::pg {

namespace {

std::string field(const PGresult* r, int code) {
  const char* v = PQresultErrorField(r, code);
  return v ? v : "";
}

[[noreturn]] void throw_result(const PGresult* r, PGconn* c) {
  std::string state = r ? field(r, PG_DIAG_SQLSTATE) : "";
  if (state.empty()) {
    std::string msg = c ? PQerrorMessage(c) : "database error";
    throw Error(PQstatus(c) == CONNECTION_OK ? "XX000" : "08006", msg);
  }
  throw Error(state, field(r, PG_DIAG_MESSAGE_PRIMARY), field(r, PG_DIAG_MESSAGE_DETAIL),
              field(r, PG_DIAG_MESSAGE_HINT));
}

bool is_ok(const PGresult* r) {
  auto s = PQresultStatus(r);
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

// Parameters travel as C strings: a NUL would silently cut a value short, so it is refused.
void check_params(const Query& q) {
  for (const auto& p : q.params)
    if (p && p->find('\0') != std::string::npos)
      throw Error("22021", "invalid byte sequence for encoding \"UTF8\": 0x00",
                  "a value holds a NUL character");
}

std::vector<const char*> param_pointers(const Query& q) {
  check_params(q);
  std::vector<const char*> out;
  out.reserve(q.params.size());
  for (const auto& p : q.params) out.push_back(p ? p->c_str() : nullptr);
  return out;
}

}  // namespace

Result::Result(PGresult* r) : r_(r, PQclear) {}
int Result::rows() const {
  return r_ ? PQntuples(r_.get()) : 0;
}
int Result::columns() const {
  return r_ ? PQnfields(r_.get()) : 0;
}
bool Result::is_null(int row, int col) const {
  return PQgetisnull(r_.get(), row, col) != 0;
}
std::string Result::get(int row, int col) const {
  return std::string(PQgetvalue(r_.get(), row, col),
                     static_cast<std::size_t>(PQgetlength(r_.get(), row, col)));
}
Value Result::value(int row, int col) const {
  if (is_null(row, col)) return std::nullopt;
  return get(row, col);
}
std::string Result::column_name(int col) const {
  return PQfname(r_.get(), col);
}
long Result::affected() const {
  const char* n = r_ ? PQcmdTuples(r_.get()) : "";
  return *n ? std::stol(n) : 0;
}

Connection::Connection(const std::string& conninfo) {
  c_ = PQconnectdb(conninfo.c_str());
  if (PQstatus(c_) != CONNECTION_OK) {
    std::string msg = PQerrorMessage(c_);
    PQfinish(c_);
    c_ = nullptr;
    throw Error("08006", "could not connect to the database: " + msg);
  }
  // A runaway statement must not hold a pooled connection for ever.
  exec("set statement_timeout = '15s'");
}

Connection::~Connection() {
  if (c_) PQfinish(c_);
}

bool Connection::ok() const {
  return c_ && PQstatus(c_) == CONNECTION_OK;
}

bool Connection::alive() {
  if (!ok()) return false;
  // An idle connection hears nothing from the server unless the server is ending it (a restart,
  // an administrator): anything to read means it cannot be trusted with the next request.
  pollfd p{PQsocket(c_), POLLIN, 0};
  return poll(&p, 1, 0) == 0;
}

bool Connection::in_transaction() const {
  return c_ && PQtransactionStatus(c_) != PQTRANS_IDLE;
}

void Connection::forget_statements() {
  prepared_.clear();
  if (ok() && PQpipelineStatus(c_) == PQ_PIPELINE_OFF) PQclear(PQexec(c_, "deallocate all"));
}

void Connection::reset() {
  prepared_.clear();
  PQreset(c_);
  if (ok()) exec("set statement_timeout = '15s'");
}

Result Connection::exec(const Query& q) {
  auto params = param_pointers(q);
  PGresult* r = PQexecParams(c_, q.sql.c_str(), static_cast<int>(params.size()), nullptr, params.data(),
                             nullptr, nullptr, 0);
  if (!r || !is_ok(r)) {
    Result guard(r);
    throw_result(r, c_);
  }
  return Result(r);
}

void Connection::exec_script(const std::string& sql) {
  PGresult* r = PQexec(c_, sql.c_str());
  Result guard(r);
  if (!r || !is_ok(r)) throw_result(r, c_);
}

const char* checked_role(std::string_view role) {
  // set_config('role', …, true) is SET LOCAL ROLE; one statement also sets the claims.
  if (role == "anon")
    return "select set_config('role', 'anon', true), set_config('request.jwt.claims', $1, true)";
  if (role == "authenticated")
    return "select set_config('role', 'authenticated', true), set_config('request.jwt.claims', $1, true)";
  if (role == "service_role")
    return "select set_config('role', 'service_role', true), set_config('request.jwt.claims', $1, true)";
  throw Error("42501", "unknown role");
}

std::vector<Result> Connection::run_as(std::string_view role, const std::string& claims,
                                       const std::vector<Query>& queries) {
  std::vector<Query> all;
  all.reserve(queries.size() + 4);
  // Without BEGIN, everything up to the pipeline's Sync is one implicit transaction: it commits at
  // the Sync, or rolls back there after an error, and the local settings end with it.
  all.push_back({checked_role(role), {claims}});
  all.insert(all.end(), queries.begin(), queries.end());
  for (const auto& q : all) check_params(q);  // before the pipeline starts, which a throw would strand

  if (PQenterPipelineMode(c_) != 1) throw Error("08006", PQerrorMessage(c_));
  // Statements are prepared once per connection and then only bound and run: parsing and
  // planning them again cost more than running them. New ones are prepared in the same pipeline.
  std::vector<std::string> preparing(all.size());
  bool sent = true;
  for (std::size_t i = 0; i < all.size() && sent; ++i) {
    const Query& q = all[i];
    auto params = param_pointers(q);
    int n = static_cast<int>(params.size());
    auto known = prepared_.find(q.sql);
    std::string name;
    if (known != prepared_.end()) {
      name = known->second;
    } else if (prepared_.size() < kMaxPrepared) {
      name = "tambry_" + std::to_string(++statements_);
      preparing[i] = name;
      sent = PQsendPrepare(c_, name.c_str(), q.sql.c_str(), n, nullptr) == 1;
    }
    if (!sent) break;
    sent = name.empty()
               ? PQsendQueryParams(c_, q.sql.c_str(), n, nullptr, params.data(), nullptr, nullptr, 0) == 1
               : PQsendQueryPrepared(c_, name.c_str(), n, params.data(), nullptr, nullptr, 0) == 1;
  }
  if (!sent || PQpipelineSync(c_) != 1) {
    std::string msg = PQerrorMessage(c_);
    reset();  // a half-sent pipeline leaves the connection unusable
    throw Error("08006", msg);
  }

  std::vector<Result> results;
  std::optional<Error> failure;
  auto take = [&](bool keep, std::size_t index) -> bool {
    PGresult* r = PQgetResult(c_);
    if (!r) {
      if (!failure) failure = Error("08006", PQerrorMessage(c_));
      return false;
    }
    Result held(r);
    bool good = is_ok(r);
    if (!good && !failure && PQresultStatus(r) != PGRES_PIPELINE_ABORTED) {
      try {
        throw_result(r, c_);
      } catch (const Error& e) {
        failure = e;
      }
    }
    if (keep && index >= 1) results.push_back(held);
    while (PGresult* extra = PQgetResult(c_)) PQclear(extra);  // the NULL that ends each step
    return good;
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!preparing[i].empty()) {
      // Only a statement the server accepted is remembered, whatever happens after it.
      if (take(false, i)) prepared_[all[i].sql] = preparing[i];
    }
    if (!take(true, i) && !failure) break;
  }
  // Drain up to the sync point; an error there is the implicit commit failing (a deferred check).
  for (int nulls = 0; nulls < 4 && PQstatus(c_) == CONNECTION_OK;) {
    PGresult* r = PQgetResult(c_);
    if (!r) {
      ++nulls;
      continue;
    }
    Result held(r);
    if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) break;
    if (PQresultStatus(r) == PGRES_FATAL_ERROR && !failure) {
      try {
        throw_result(r, c_);
      } catch (const Error& e) {
        failure = e;
      }
    }
  }
  if (PQexitPipelineMode(c_) != 1) reset();  // a pipeline left half-read is not reused
  if (failure) {
    // After a change of a table's shape a prepared statement refuses to run: prepare afresh.
    if (failure->sqlstate == "0A000") forget_statements();
    if (PQtransactionStatus(c_) != PQTRANS_IDLE) PQclear(PQexec(c_, "rollback"));
    throw *failure;
  }
  return results;
}

Transaction::Transaction(Connection& c, std::string_view role, const std::string& claims) : c_(c) {
  c_.exec("begin");
  try {
    c_.exec({checked_role(role), {claims}});
  } catch (...) {
    PQclear(PQexec(c_.raw(), "rollback"));
    throw;
  }
}

Transaction::~Transaction() {
  if (!done_ && c_.ok()) PQclear(PQexec(c_.raw(), "rollback"));
}

void Transaction::commit() {
  done_ = true;
  c_.exec("commit");
}

Pool::Pool(std::string conninfo, std::size_t size) : conninfo_(std::move(conninfo)), size_(size) {}

Pool::Lease::~Lease() {
  if (pool_ && c_) pool_->release(std::move(c_));
}

Pool::Lease Pool::acquire(std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  if (!cv_.wait_for(lock, wait, [&] { return !idle_.empty() || open_ < size_; }))
    throw Error("53300", "all database connections are busy");
  if (!idle_.empty()) {
    auto c = std::move(idle_.back());
    idle_.pop_back();
    lock.unlock();
    if (!c->alive()) c->reset();
    if (!c->ok()) {
      std::lock_guard again(mu_);
      --open_;
      cv_.notify_one();
      throw Error("08006", "the database connection was lost");
    }
    return Lease(this, std::move(c));
  }
  ++open_;
  lock.unlock();
  try {
    return Lease(this, std::make_unique<Connection>(conninfo_));
  } catch (...) {
    std::lock_guard again(mu_);
    --open_;
    cv_.notify_one();
    throw;
  }
}

void Pool::release(std::unique_ptr<Connection> c) {
  std::lock_guard lock(mu_);
  if (c->ok() && PQtransactionStatus(c->raw()) == PQTRANS_IDLE) {
    idle_.push_back(std::move(c));
  } else {
    --open_;  // a broken or mid-transaction connection is closed, not reused
  }
  cv_.notify_one();
}

}  // namespace tambry::pg
