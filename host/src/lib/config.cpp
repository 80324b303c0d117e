/*
 * Builds the AppConfig from the deployment settings and can run that build on a thread with a
 * chosen stack size.
 */
#include "config.hpp"

#include <optional>

#include "csp.hpp"

namespace tambry {

Result<AppConfig> make_app_config(const Settings& settings, const AssetTable& assets,
                                  const std::vector<std::string>& injected_scripts) {
  if (settings.app_identifier.empty()) return fail("the application identifier is not set");
  AppConfig config;
  config.app_identifier = settings.app_identifier;
  config.maker = settings.maker;
  std::vector<std::string> hashes;
  // Each script must be hashed exactly as it is injected, since one changed byte gives another
  // hash.
  for (const auto& script : injected_scripts) hashes.push_back(script_hash_source(script));
  config.content_security_policy = content_security_policy(settings.cloud_url, settings.worker_url, hashes);
  // Only the address is kept, so the asset table must outlive the configuration.
  config.assets = &assets;
  config.update.endpoint = settings.update_endpoint;
  config.update.public_key = settings.update_public_key;
  config.update.allow_loopback_http = settings.update_allow_loopback_http;
  return config;
}

Result<AppConfig> build_on_large_stack(const std::function<Result<AppConfig>()>& build,
                                       const StackedThreadRunner& run_on_thread, std::size_t stack_bytes) {
  std::optional<Result<AppConfig>> result;
  // The runner waits for the thread, so the captured references stay valid and the result is
  // filled before it is read.
  if (!run_on_thread([&] { result.emplace(build()); }, stack_bytes)) return fail(kConfigThreadFailure);
  return std::move(*result);
}

}  // namespace tambry
