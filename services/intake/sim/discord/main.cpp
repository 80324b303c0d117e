// The simulated Discord for development and tests: SIM_DISCORD_* settings, then HTTP on a
// loopback port until SIGINT or SIGTERM.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "api.hpp"
#include "deliver.hpp"
#include "work_pool.hpp"

namespace {

std::string setting(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

}  // namespace

int main() {
  using namespace tambry;
  try {
    sim::ApiSettings settings{setting("SIM_DISCORD_BOT_TOKEN"), setting("SIM_DISCORD_PRIVATE_KEY"),
                              setting("SIM_DISCORD_INTERACTIONS_URL"),
                              setting("SIM_DISCORD_APPLICATION_ID", "1100000000000000001")};
    if (settings.bot_token.empty()) throw std::runtime_error("SIM_DISCORD_BOT_TOKEN is required");
    sim::Api api(settings, sim::deliver_interaction);

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    http::ServerOptions options;
    options.port = static_cast<std::uint16_t>(std::stoi(setting("SIM_DISCORD_PORT", "0")));
    // Delivering an interaction waits on the service, which may call back, and slow-answer
    // faults sleep: both off the I/O threads.
    auto pool = std::make_unique<WorkPool>(16, 4096);
    http::Server server(
        options,
        [&](http::Request req, http::Respond respond) {
          auto job = [&api, req = std::move(req), respond]() { respond(api.handle(req)); };
          if (!pool->post(std::move(job)))
            respond(http::Response::json(503, R"({"message":"simulation busy","code":0})"));
        },
        [](const http::Request&, std::shared_ptr<http::WsConnection>) {
          return http::WsAccept{nullptr, http::Response::json(404, R"({"message":"404: Not Found"})")};
        });
    std::uint16_t port = server.listen();
    std::string port_file = setting("SIM_DISCORD_PORT_FILE");
    if (!port_file.empty()) {
      std::ofstream(port_file + ".tmp") << port << "\n";
      std::filesystem::rename(port_file + ".tmp", port_file);
    }
    std::cout << "sim-discord: listening on http://127.0.0.1:" << port << std::endl;
    std::thread waiter([&] {
      int sig = 0;
      sigwait(&signals, &sig);
      server.stop();
    });
    server.run();
    waiter.join();
    pool.reset();  // its jobs answer through the server, so they end first
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "sim-discord: " << e.what() << std::endl;
    return 1;
  }
}
