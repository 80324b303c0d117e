// The test helpers that need POSIX: the loopback HTTP server and the minisign tool.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "support.hpp"

namespace tambry::test {

LoopbackServer::LoopbackServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("loopback server could not listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

void LoopbackServer::route(const std::string& path, Route route) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(route);
}

void LoopbackServer::trickle(const std::string& path, std::chrono::milliseconds pause) {
  std::lock_guard lock(mutex_);
  routes_[path].byte_pause = pause;
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int LoopbackServer::requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = counts_.find(path);
  return found == counts_.end() ? 0 : found->second;
}

void LoopbackServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    std::istringstream line(request);
    std::string method, path;
    line >> method >> path;
    Route route{404, "not found", true};
    {
      std::lock_guard lock(mutex_);
      counts_[path] += 1;
      if (auto found = routes_.find(path); found != routes_.end()) route = found->second;
    }
    std::string head = "HTTP/1.1 " + std::to_string(route.status) + " X\r\nConnection: close\r\n";
    if (route.content_length) {
      head += "Content-Length: " + std::to_string(route.body.size() + route.extra_declared) + "\r\n";
    }
    head += "\r\n";
    ::send(client, head.data(), head.size(), MSG_NOSIGNAL);
    if (route.byte_pause.count() > 0) {
      // Until the client gives up: a send fails once it has closed the connection.
      for (std::size_t offset = 0; offset < route.body.size() && !stopping_; ++offset) {
        if (::send(client, route.body.data() + offset, 1, MSG_NOSIGNAL) != 1) break;
        std::this_thread::sleep_for(route.byte_pause);
      }
    } else {
      // Several writes with pauses, so the client sees the body in more than one chunk.
      const std::size_t piece = route.body.size() / 3 + 1;
      for (std::size_t offset = 0; offset < route.body.size(); offset += piece) {
        const std::size_t n = std::min(piece, route.body.size() - offset);
        ::send(client, route.body.data() + offset, n, MSG_NOSIGNAL);
        ::usleep(20000);
      }
    }
    ::shutdown(client, SHUT_WR);
    ::close(client);
  }
}

namespace {

void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0) {
    throw std::runtime_error("command failed: " + command);
  }
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

MinisignKey::MinisignKey() {
  run(std::string(MINISIGN_PATH) + " -G -W -p " + quoted((dir_ / "key.pub").string()) + " -s " +
      quoted((dir_ / "key.sec").string()));
}

std::string MinisignKey::public_key_file() const {
  return read_file(dir_ / "key.pub");
}

std::string MinisignKey::public_key_setting() const {
  return base64(public_key_file());
}

std::string MinisignKey::sign(const std::string& data, bool legacy,
                              const std::string& trusted_comment) const {
  const auto file = dir_ / "data";
  const auto signature = dir_ / "data.minisig";
  write_file(file, data);
  run(std::string(MINISIGN_PATH) + " -S " + (legacy ? "-l " : "") + "-s " +
      quoted((dir_ / "key.sec").string()) + " -m " + quoted(file.string()) + " -x " +
      quoted(signature.string()) + " -t " + quoted(trusted_comment));
  return read_file(signature);
}

}  // namespace tambry::test
