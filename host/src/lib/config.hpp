// The application configuration the shell is built from: identity, the window record, the
// security policy, the asset table and the update settings. It is made on a thread of its own
// with an 8 MiB stack, and the start-up waits for it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "assets.hpp"
#include "identity.hpp"
#include "result.hpp"
#include "updater.hpp"

namespace tambry {

struct WindowRecord {
  std::string label = std::string(kMainWindowLabel);
  std::string title = std::string(kProductName);
  std::string start_path = "/";
  int width = 1440;
  int height = 900;
  int min_width = 920;
  int min_height = 620;
  bool resizable = true;
};

struct AppConfig {
  std::string product_name = std::string(kProductName);
  std::string version = std::string(kVersion);
  std::string description = std::string(kDescription);
  std::string app_identifier;
  std::string maker;
  WindowRecord window;
  std::string content_security_policy;
  const AssetTable* assets = nullptr;
  UpdateSettings update;
};

inline constexpr std::size_t kConfigStackBytes = 8u * 1024 * 1024;
inline constexpr const char* kConfigThreadFailure = "unable to create thread with 8MiB stack";

// The configuration from the deployment settings; `injected_scripts` are the scripts the shell
// adds to every page, whose hashes the policy lists.
Result<AppConfig> make_app_config(const Settings& settings, const AssetTable& assets,
                                  const std::vector<std::string>& injected_scripts);

// Runs `work` on a new thread with `stack_bytes` of stack and waits for it; false when no such
// thread can be made. The standard library cannot size a thread's stack, so each platform layer
// supplies one.
using StackedThreadRunner = std::function<bool(const std::function<void()>& work, std::size_t stack_bytes)>;

// Runs `build` through `run_on_thread` with `stack_bytes` of stack. Fails with
// kConfigThreadFailure when that thread cannot be made.
Result<AppConfig> build_on_large_stack(const std::function<Result<AppConfig>()>& build,
                                       const StackedThreadRunner& run_on_thread,
                                       std::size_t stack_bytes = kConfigStackBytes);

}  // namespace tambry
