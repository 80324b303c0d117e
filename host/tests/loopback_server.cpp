// The loopback HTTP server of the update tests, over BSD sockets or Winsock.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <sstream>
#include <stdexcept>

#include "support.hpp"

namespace tambry::test {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
using socklen_t = int;
// From here to the #endif each system defines the same set of names, so the server below is
// written once for both.
constexpr Socket kNoSocket = INVALID_SOCKET;
constexpr int kNoInherit = 0;  // Winsock sockets are not inherited by the processes a test starts
constexpr int kNoSignal = 0;   // nor does a send on a closed connection raise a signal
constexpr int kShutWrite = SD_SEND;
// Winsock refuses socket calls until it has been started, so the constructor calls this first.
void start_sockets() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("Winsock did not start");
}
// Like poll, gives a positive count when a socket is ready, 0 on a timeout and a negative number
// on an error.
int poll_sockets(pollfd* sockets, unsigned long count, int milliseconds) {
  return WSAPoll(sockets, count, milliseconds);
}
int close_socket(Socket socket) {
  return closesocket(socket);
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
// Closes the socket in a process started by a test, which would otherwise inherit it and could
// keep the port in use.
constexpr int kNoInherit = SOCK_CLOEXEC;
// Without this flag, a send to a client that has hung up raises SIGPIPE, which by default ends the
// whole test process. With it the send just fails.
constexpr int kNoSignal = MSG_NOSIGNAL;
constexpr int kShutWrite = SHUT_WR;
void start_sockets() {}
int poll_sockets(pollfd* sockets, nfds_t count, int milliseconds) {
  return ::poll(sockets, count, milliseconds);
}
int close_socket(Socket socket) {
  return ::close(socket);
}
#endif

}  // namespace

// Listening starts before the constructor returns, so a client may connect at once: the system
// queues the connection until serve accepts it. Throws if the address cannot be bound.
LoopbackServer::LoopbackServer() {
  start_sockets();
  // Kept as an integer wide enough for either system's socket type and cast back to Socket at each
  // use.
  listener_ = static_cast<std::intptr_t>(::socket(AF_INET, SOCK_STREAM | kNoInherit, 0));
  // The zeroed address leaves the port at 0, which asks the system for a free one. getsockname
  // then writes the chosen port back into the same structure.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const auto listener = static_cast<Socket>(listener_);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 16) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("loopback server could not listen");
  }
  port_ = ntohs(address.sin_port);
  // Started last, because serve uses listener_ as soon as it runs.
  thread_ = std::thread([this] { serve(); });
}

// The order matters: the flag ends the loop in serve, the join waits for an exchange in progress,
// and only then is the listener closed, as the thread polls it until the end.
LoopbackServer::~LoopbackServer() {
  stopping_ = true;
  thread_.join();
  close_socket(static_cast<Socket>(listener_));
}

// Replaces the whole route, including a pause set by trickle, so trickle has to come after it. The
// lock is needed because serve reads the routes on its own thread.
void LoopbackServer::route(const std::string& path, Route route) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(route);
}

// Changes only the pause and keeps the rest of the route. An unknown path gets a default route
// here.
void LoopbackServer::trickle(const std::string& path, std::chrono::milliseconds pause) {
  std::lock_guard lock(mutex_);
  routes_[path].byte_pause = pause;
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Paths are counted as the client sent them, whether or not they have a route. One that was not
// requested gives 0.
int LoopbackServer::requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto found = counts_.find(path);
  return found == counts_.end() ? 0 : found->second;
}

// Handles one connection at a time, with one request on each: wait, read the headers, count,
// reply, close.
void LoopbackServer::serve() {
  while (!stopping_) {
    pollfd waiting{static_cast<Socket>(listener_), POLLIN, 0};
    // The wait ends after 50 ms even without a client, so that stopping_ is looked at again and
    // the destructor is not held up.
    if (poll_sockets(&waiting, 1, 50) <= 0) continue;
    const Socket client = ::accept(static_cast<Socket>(listener_), nullptr, nullptr);
    if (client == kNoSocket) continue;
    std::string request;
    char buffer[4096];
    // Headers may arrive in several pieces, so reading goes on to the blank line that ends them,
    // or until the client closes or an error occurs.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const auto got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    std::istringstream line(request);
    std::string method, path;
    // "GET /installer HTTP/1.1" gives the method "GET" and the path "/installer".
    line >> method >> path;
    Route route{404, "not found", true};
    {
      // The lock covers only the count and the copy of the route, so a test can call requests()
      // during a slow reply. Counting comes before sending, so a client that has its answer is
      // already counted.
      std::lock_guard lock(mutex_);
      counts_[path] += 1;
      if (auto found = routes_.find(path); found != routes_.end()) route = found->second;
    }
    std::string head = "HTTP/1.1 " + std::to_string(route.status) + " X\r\nConnection: close\r\n";
    if (route.content_length) {
      // A non-zero extra_declared promises more bytes than follow, which the client sees as a body
      // cut short. Without the header, the closing of the connection marks the end.
      head += "Content-Length: " + std::to_string(route.body.size() + route.extra_declared) + "\r\n";
    }
    head += "\r\n";
    ::send(client, head.data(), static_cast<int>(head.size()), kNoSignal);
    if (route.byte_pause.count() > 0) {
      // Until the client gives up: a send fails once it has closed the connection.
      for (std::size_t offset = 0; offset < route.body.size() && !stopping_; ++offset) {
        if (::send(client, route.body.data() + offset, 1, kNoSignal) != 1) break;
        std::this_thread::sleep_for(route.byte_pause);
      }
    } else {
      // Several writes with pauses, so the client sees the body in more than one chunk.
      const std::size_t piece = route.body.size() / 3 + 1;
      for (std::size_t offset = 0; offset < route.body.size(); offset += piece) {
        const std::size_t n = std::min(piece, route.body.size() - offset);
        ::send(client, route.body.data() + offset, static_cast<int>(n), kNoSignal);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    ::shutdown(client, kShutWrite);
    close_socket(client);
  }
}

}  // namespace tambry::test
