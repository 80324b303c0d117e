// Tambry's desktop host: builds the configuration on its own thread with an 8 MiB stack, then
// runs the GTK shell until the window is closed. It reads no command-line arguments.
#include <cstdio>
#include <string>

#include "assets.hpp"
#include "config.hpp"
#include "identity.hpp"
#include "shell/gtk/page_interface.hpp"
#include "shell/gtk/posix.hpp"
#include "shell/gtk/shell.hpp"

int main() {
  auto config = tambry::build_on_large_stack(
      [] {
        return tambry::make_app_config(tambry::built_in_settings(), tambry::embedded_assets(),
                                       {std::string(tambry::gtk::kPageInterfaceScript)});
      },
      &tambry::gtk::run_on_thread_with_stack);
  if (!config) {
    if (config.error() == tambry::kConfigThreadFailure) {
      std::fprintf(stderr, "%s\n", tambry::kConfigThreadFailure);
    } else {
      std::fprintf(stderr, "error while running Tambry: %s\n", config.error().c_str());
    }
    return 1;
  }
  if (auto status = tambry::gtk::run_application(*config); !status) {
    std::fprintf(stderr, "error while running Tambry: %s\n", status.error().c_str());
    return 1;
  }
  return 0;
}
