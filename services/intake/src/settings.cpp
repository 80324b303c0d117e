/*
 * Reads the environment through small helpers that give a usable value or throw, so a malformed
 * number or key stops start-up with a message naming its variable. Most defaults come from the
 * struct's own initialisers: from_env starts with a default Settings and passes the current field
 * back as the fallback. The required values are checked last, just before the key is decoded.
 */
#include "settings.hpp"

#include <cstdlib>
#include <stdexcept>

#include <sodium.h>

namespace tambry::intake {

namespace {

// A variable set to an empty string counts as unset and yields the fallback.
std::string env(const char* name, const std::string& fallback = "") {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

long long number(const char* name, long long fallback) {
  std::string text = env(name);
  if (text.empty()) return fallback;
  std::size_t used = 0;
  // Stays -1 when stoll throws on text or overflow, so the check below refuses it; "12ms" parses
  // as 12 but uses 2 of 4 characters and is refused too. Zero passes, as the ticks use it for off.
  long long value = -1;
  try {
    value = std::stoll(text, &used);
  } catch (const std::exception&) {
  }
  if (used != text.size() || value < 0) throw std::runtime_error(std::string(name) + " must be a number");
  return value;
}

// Trims spaces only and drops blank parts: " a, ,b" gives "a" and "b". An empty text gives an
// empty list.
std::vector<std::string> comma_list(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    auto first = part.find_first_not_of(' '), last = part.find_last_not_of(' ');
    if (first != std::string::npos) out.push_back(part.substr(first, last - first + 1));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string decode_key(const std::string& text) {
  // sodium_init may be called repeatedly, so this and KeyBox's constructor can each call it.
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  // Larger than a key, so a somewhat longer value decodes and fails the length check; past 64
  // bytes the decoder itself reports failure.
  std::string out(64, '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len != 32)
    throw std::runtime_error("INTAKE_KEY_SECRET must be the base64 of 32 bytes");
  out.resize(len);
  return out;
}

}  // namespace

Settings Settings::from_env() {
  Settings s;
  s.address = env("INTAKE_ADDRESS", s.address);
  s.port = static_cast<int>(number("INTAKE_PORT", 0));
  s.port_file = env("INTAKE_PORT_FILE");
  s.db_uri = env("INTAKE_DB_URI");
  s.jwt_secret = env("INTAKE_JWT_SECRET");
  s.allowed_origins = comma_list(env("INTAKE_ALLOWED_ORIGINS"));
  // Held in a local until decoded, so key_secret gets the raw 32 bytes and not the base64 text.
  std::string key = env("INTAKE_KEY_SECRET");
  s.free_ai_url = env("FREE_AI_URL");
  s.free_ai_token = env("FREE_AI_TOKEN");
  s.free_ai_model = env("FREE_AI_MODEL");
  s.openai_url = env("OPENAI_URL", s.openai_url);
  s.discord_api_url = env("DISCORD_API_URL", s.discord_api_url);
  s.discord_bot_token = env("DISCORD_BOT_TOKEN");
  s.discord_public_key = env("DISCORD_PUBLIC_KEY");
  s.discord_application_id = env("DISCORD_APPLICATION_ID");
  s.io_threads = static_cast<int>(number("INTAKE_IO_THREADS", s.io_threads));
  s.workers = static_cast<int>(number("INTAKE_WORKERS", s.workers));
  s.max_waiting = static_cast<int>(number("INTAKE_MAX_WAITING", s.max_waiting));
  s.pool_size = static_cast<int>(number("INTAKE_POOL_SIZE", s.pool_size));
  s.body_limit =
      static_cast<std::size_t>(number("INTAKE_MAX_BODY_BYTES", static_cast<long long>(s.body_limit)));
  s.ai_timeout = std::chrono::milliseconds(number("INTAKE_AI_TIMEOUT_MS", s.ai_timeout.count()));
  s.discord_timeout =
      std::chrono::milliseconds(number("INTAKE_DISCORD_TIMEOUT_MS", s.discord_timeout.count()));
  s.discord_batch_budget =
      std::chrono::milliseconds(number("INTAKE_DISCORD_BATCH_MS", s.discord_batch_budget.count()));
  s.auto_import_tick =
      std::chrono::milliseconds(number("INTAKE_AUTO_IMPORT_TICK_MS", s.auto_import_tick.count()));
  s.conversation_poll_tick =
      std::chrono::milliseconds(number("INTAKE_CONVERSATION_POLL_MS", s.conversation_poll_tick.count()));
  s.test_pause_dir = env("INTAKE_TEST_PAUSE_DIR");
  // Tested before decoding, so a missing key gives this message instead of the base64 one.
  if (s.db_uri.empty() || s.jwt_secret.size() < 32 || key.empty())
    throw std::runtime_error("set INTAKE_DB_URI, INTAKE_JWT_SECRET (32+ characters) and INTAKE_KEY_SECRET");
  s.key_secret = decode_key(key);
  return s;
}

}  // namespace tambry::intake
