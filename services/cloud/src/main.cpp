// The local cloud stand-in: configuration from CLOUD_* variables, change capture installed, then
// HTTP and WebSocket service on a loopback port until SIGINT or SIGTERM.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "app.hpp"
#include "realtime_sql.hpp"

// The order of the steps matters: change capture is installed before App starts its listener, and
// the port is bound before App exists, because public_url needs the port and App keeps its own
// copy of the config.
int main() {
  using namespace tambry;
  try {
    cloud::Config config = cloud::Config::from_env();
    std::filesystem::create_directories(std::filesystem::path(config.data_dir) / "objects");
    {
      pg::Connection admin(config.db_uri);
      admin.exec_script(cloud::kRealtimeSql);
    }

    // Signals are taken by one waiting thread, so the pool threads never see them.
    sigset_t signals;
    // Blocked before App and the waiter start their threads, since a new thread inherits the mask
    // of its creator; sigwait also needs the signals blocked.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a socket the client has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<cloud::App> app;
    http::ServerOptions options;
    options.address = config.address;
    options.port = static_cast<std::uint16_t>(config.port);
    options.threads = config.threads;
    options.body_limit = config.body_limit;
    // app is still null here, so the callbacks hold a reference to the pointer itself and rely on
    // it being set before server.run().
    options.larger_body_limit = [&app](std::string_view method, std::string_view path) {
      return app->larger_body_limit(method, path);
    };
    options.header_timeout = std::chrono::seconds(config.header_timeout);
    options.max_connections = config.max_connections;
    options.max_connections_per_address = config.max_connections_per_address;
    options.max_websockets = config.max_websockets;
    options.max_websockets_per_address = config.max_websockets_per_address;

    http::Server server(
        options,
        [&](http::Request req, http::Respond respond) { app->handle(std::move(req), std::move(respond)); },
        [&](const http::Request& req, std::shared_ptr<http::WsConnection> conn) {
          return app->upgrade(req, std::move(conn));
        });
    std::uint16_t port = server.listen();
    if (config.public_url.empty())
      config.public_url = "http://" + config.address + ":" + std::to_string(port);
    app = std::make_unique<cloud::App>(config);
    if (!config.port_file.empty()) {
      // Written under another name and then renamed, so whoever waits for the file never reads it
      // empty or half written. The temporary stream closes at the end of its statement, before the
      // rename.
      std::ofstream(config.port_file + ".tmp") << port << "\n";
      std::filesystem::rename(config.port_file + ".tmp", config.port_file);
    }
    std::cout << "cloud: listening on " << config.public_url << std::endl;

    std::thread waiter([&] {
      int sig = 0;
      sigwait(&signals, &sig);
      server.stop();
    });
    server.run();
    waiter.join();
    app.reset();  // its request threads end before the server they answer through
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "cloud: " << e.what() << std::endl;
    return 1;
  }
}
