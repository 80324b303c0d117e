#include "config.hpp"

#include <pthread.h>

#include <optional>

#include "csp.hpp"

namespace tambry {
namespace {

struct ThreadJob {
  const std::function<Result<AppConfig>()>* build;
  std::optional<Result<AppConfig>> result;
};

void* run_job(void* raw) {
  auto* job = static_cast<ThreadJob*>(raw);
  job->result.emplace((*job->build)());
  return nullptr;
}

}  // namespace

Result<AppConfig> make_app_config(const Settings& settings, const AssetTable& assets,
                                  const std::vector<std::string>& injected_scripts) {
  if (settings.app_identifier.empty()) return fail("the application identifier is not set");
  AppConfig config;
  config.app_identifier = settings.app_identifier;
  config.maker = settings.maker;
  std::vector<std::string> hashes;
  for (const auto& script : injected_scripts) hashes.push_back(script_hash_source(script));
  config.content_security_policy = content_security_policy(settings.cloud_url, settings.worker_url, hashes);
  config.assets = &assets;
  config.update.endpoint = settings.update_endpoint;
  config.update.public_key = settings.update_public_key;
  config.update.allow_loopback_http = settings.update_allow_loopback_http;
  return config;
}

Result<AppConfig> build_on_large_stack(const std::function<Result<AppConfig>()>& build,
                                       std::size_t stack_bytes) {
  ThreadJob job{&build, std::nullopt};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return fail(kConfigThreadFailure);
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, stack_bytes) == 0 &&
                       pthread_create(&thread, &attributes, &run_job, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return fail(kConfigThreadFailure);
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

}  // namespace tambry
