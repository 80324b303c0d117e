// /realtime/v1: the Phoenix channel protocol of the client library. Database changes come from
// row triggers through LISTEN/NOTIFY and reach a subscriber only when a binding matches and the
// table's access rule lets the subscriber see the row as it was written (row_access.hpp).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app.hpp"
#include "row_access.hpp"

namespace tambry::cloud {

class RealtimeSession;

class Realtime {
 public:
  explicit Realtime(App& app);
  ~Realtime();

  std::shared_ptr<http::WsHandler> connect(const http::Request& req,
                                           std::shared_ptr<http::WsConnection> conn);
  http::Response http_broadcast(const http::Request& req);

  // Sends a broadcast to every session joined to `topic` with the same privacy (skipping `from`
  // unless it asked for self).
  void broadcast(const std::string& topic, bool is_private, const std::string& event,
                 const nlohmann::json& payload, const RealtimeSession* from);
  void forget(const RealtimeSession* session);
  int next_binding_id() { return ++binding_ids_; }

  App& app;

 private:
  void listen_loop();
  void keep_loop();  // ends channels whose token expired, and sockets that never join
  void dispatch(const nlohmann::json& change);
  const RowAccess& row_access(const Table& t);
  std::vector<std::shared_ptr<RealtimeSession>> sessions();

  std::mutex mu_;
  std::vector<std::weak_ptr<RealtimeSession>> sessions_;
  std::atomic<int> binding_ids_{1000};
  std::atomic<bool> stop_{false};
  std::thread listener_;
  std::thread keeper_;
  std::map<std::string, RowAccess> access_;  // per published table, read by the listener thread only
};

}  // namespace tambry::cloud
