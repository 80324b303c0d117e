// Our own web-view shell on GTK 3 + WebKitGTK 4.1: one window, the tambry:// scheme serving
// the embedded assets, the page interface and command transport, host-to-page events.
#pragma once

#include "config.hpp"
#include "result.hpp"

namespace tambry::gtk {

// Builds the window from `config`, runs the setup step and the event loop until the window is
// closed. Fails when the display cannot be opened or setup fails.
Status run_application(const AppConfig& config);

}  // namespace tambry::gtk
