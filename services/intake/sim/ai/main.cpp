// The simulated AI provider: SIM_AI_PORT (0 = a free port, written to SIM_AI_PORT_FILE), the free
// provider's key SIM_AI_TOKEN and the models it offers SIM_AI_MODELS (comma list). Loopback only.
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "sim_ai.hpp"
#include "work_pool.hpp"

namespace {

// An unset variable and one set to nothing both give the fallback, so main tests required settings
// with empty().
std::string env(const char* name, const char* fallback = "") {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

}  // namespace

int main() {
  using namespace tambry;
  try {
    std::vector<std::string> models;
    std::stringstream list(env("SIM_AI_MODELS", "gpt-5-mini,gpt-4.1-mini,gpt-4o-mini,llama-3.1-8b-instruct"));
    for (std::string m; std::getline(list, m, ',');)
      if (!m.empty()) models.push_back(m);
    std::string token = env("SIM_AI_TOKEN");
    if (token.empty()) throw std::runtime_error("set SIM_AI_TOKEN");
    // Declared before the pool and so destroyed after it: jobs still running while the pool shuts
    // down call sim.handle.
    sim::SimAi sim(token, models);

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Threads inherit the signal mask, so the block must come before the pool and the server start
    // any. Otherwise SIGTERM could end the process on another thread instead of waking sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    http::ServerOptions options;
    options.port = static_cast<std::uint16_t>(std::stoi(env("SIM_AI_PORT", "0")));
    options.threads = 4;
    options.ws_threads = 1;
    // A slow answer holds a thread of this pool, never an I/O thread.
    WorkPool answering(16, 256);
    http::Server server(
        options,
        [&sim, &answering](http::Request req, http::Respond respond) {
          auto shared = std::make_shared<http::Request>(std::move(req));
          // The job holds its own share of the request because the handler returns before the job
          // runs. With 16 threads and 256 waiting places, 272 jobs can be in flight; the next one
          // gets the 503 here.
          if (!answering.post([&sim, shared, respond] { respond(sim.handle(*shared)); }))
            respond(http::Response::json(503, R"({"error":{"message":"busy","type":"server_error"}})"));
        },
        nullptr);
    std::uint16_t port = server.listen();
    std::string port_file = env("SIM_AI_PORT_FILE");
    if (!port_file.empty()) {
      // The temporary stream closes at the end of this statement, so the rename exposes a file
      // that already holds the whole port number.
      std::ofstream(port_file + ".tmp") << port << "\n";
      std::filesystem::rename(port_file + ".tmp", port_file);
    }
    std::cout << "sim-ai: listening on http://127.0.0.1:" << port << "/v1" << std::endl;
    std::thread waiter([&] {
      int sig = 0;
      sigwait(&signals, &sig);
      server.stop();
    });
    server.run();
    waiter.join();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "sim-ai: " << e.what() << std::endl;
    return 1;
  }
}
