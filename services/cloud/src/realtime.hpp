// /realtime/v1: the Phoenix channel protocol of the client library. Database changes come from
// row triggers through LISTEN/NOTIFY and reach a subscriber only when a binding matches and a
// query under the subscriber's own role and claims can see the row.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app.hpp"

namespace tambry::cloud {

class RealtimeSession;

class Realtime {
 public:
  explicit Realtime(App& app);
  ~Realtime();

  std::shared_ptr<http::WsHandler> connect(const http::Request& req,
                                           std::shared_ptr<http::WsConnection> conn);
  http::Response http_broadcast(const http::Request& req);

  // Sends a broadcast to every session joined to `topic` (skipping `from` unless it asked for self).
  void broadcast(const std::string& topic, const std::string& event, const nlohmann::json& payload,
                 const RealtimeSession* from);
  void forget(const RealtimeSession* session);
  int next_binding_id() { return ++binding_ids_; }

  App& app;

 private:
  void listen_loop();
  void dispatch(const nlohmann::json& change);
  std::vector<std::shared_ptr<RealtimeSession>> sessions();

  std::mutex mu_;
  std::vector<std::weak_ptr<RealtimeSession>> sessions_;
  std::atomic<int> binding_ids_{1000};
  std::atomic<bool> stop_{false};
  std::thread listener_;
};

}  // namespace tambry::cloud
