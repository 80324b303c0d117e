// The intake service: settings from INTAKE_* and the providers' variables, then HTTP on the
// configured address until SIGINT or SIGTERM. All state lives in PostgreSQL, so several
// instances can serve side by side.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "app.hpp"
#include "discord/auto_import.hpp"
#include "discord/conversation_poll.hpp"

int main() {
  using namespace tambry;
  try {
    auto services = std::make_unique<intake::Services>(intake::Settings::from_env());
    { auto check = services->db.acquire(); }  // fail at start, not at the first request

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    intake::App app(*services);
    const auto& s = services->settings;
    http::ServerOptions options;
    options.address = s.address;
    options.port = static_cast<std::uint16_t>(s.port);
    options.threads = s.io_threads;
    options.ws_threads = 1;
    options.body_limit = s.body_limit;
    // Asked for every body past the limit, so its refusal has this service's error shape.
    options.larger_body_limit = [&app, &s](std::string_view, std::string_view) {
      return std::optional<http::BodyLimit>(http::BodyLimit{s.body_limit, app.too_large(nullptr)});
    };
    http::Server server(
        options,
        [&app](http::Request req, http::Respond respond) { app.handle(std::move(req), std::move(respond)); },
        [](const http::Request&, std::shared_ptr<http::WsConnection>) {
          return http::WsAccept{nullptr,
                                http::Response::json(404, R"({"error":"Not found.","code":"not_found"})")};
        });
    std::uint16_t port = server.listen();
    if (!s.port_file.empty()) {
      std::ofstream(s.port_file + ".tmp") << port << "\n";
      std::filesystem::rename(s.port_file + ".tmp", s.port_file);
    }
    std::cout << "intake: listening on http://" << s.address << ":" << port << std::endl;

    auto auto_import = std::make_unique<intake::AutoImporter>(*services, s.auto_import_tick);
    auto conversations = std::make_unique<intake::ConversationPoller>(*services, s.conversation_poll_tick);

    std::thread waiter([&] {
      int sig = 0;
      sigwait(&signals, &sig);
      server.stop();
    });
    server.run();
    waiter.join();
    auto_import.reset();
    conversations.reset();
    services.reset();  // the work pool's threads finish before the server they answer through goes
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "intake: " << e.what() << std::endl;
    return 1;
  }
}
