/*
 * Turns update manifest text into a checked structure, then picks from it the one download that
 * suits a given machine. Parsing stops at the first problem with a failure text, so a returned
 * Manifest has a version that parsed and a url and signature for each platform. The choice builds
 * keys from the target name and looks them up in the platform map.
 */
#include "manifest.hpp"

#include <nlohmann/json.hpp>

namespace tambry {
namespace {

Failure invalid(const std::string& why) {
  return fail("The update manifest is not valid: " + why + ".");
}

}  // namespace

UpdateTarget this_machine_target() {
#if defined(_WIN32)
  const std::string os = "windows";
  std::vector<std::string> kinds{"nsis", "msi"};
#elif defined(__APPLE__)
  const std::string os = "darwin";
  std::vector<std::string> kinds;
#else
  const std::string os = "linux";
  std::vector<std::string> kinds;
#endif
#if defined(__x86_64__) || defined(_M_X64)
  const std::string arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  const std::string arch = "aarch64";
#else
  const std::string arch = "unknown";
#endif
  return {os + "-" + arch, kinds};
}

Result<Manifest> parse_manifest(std::string_view json_text) {
  // With exceptions switched off, the parser returns a discarded value on bad input, so that has
  // to be tested first.
  const auto json = nlohmann::json::parse(json_text, nullptr, false);
  if (json.is_discarded()) return invalid("it is not JSON");
  if (!json.is_object()) return invalid("it is not a JSON object");
  Manifest manifest;
  const auto version = json.find("version");
  if (version == json.end() || !version->is_string()) return invalid("\"version\" is missing");
  const auto parsed = parse_version(version->get<std::string>());
  if (!parsed) return invalid("\"version\" is not a semantic version");
  manifest.version = *parsed;
  for (const char* field : {"notes", "pub_date"}) {
    const auto found = json.find(field);
    // An absent field and an explicit null both leave the optional empty.
    if (found == json.end() || found->is_null()) continue;
    if (!found->is_string()) return invalid(std::string("\"") + field + "\" is not text");
    (field[0] == 'n' ? manifest.notes : manifest.pub_date) = found->get<std::string>();
  }
  const auto platforms = json.find("platforms");
  if (platforms == json.end() || !platforms->is_object()) return invalid("\"platforms\" is missing");
  for (const auto& [key, value] : platforms->items()) {
    // One malformed entry rejects the whole manifest, even when it is for another platform.
    if (!value.is_object() || !value.contains("url") || !value["url"].is_string() ||
        !value.contains("signature") || !value["signature"].is_string()) {
      return invalid("the entry \"" + key + "\" needs a url and a signature");
    }
    manifest.platforms[key] = {value["url"].get<std::string>(), value["signature"].get<std::string>()};
  }
  return manifest;
}

Result<PickedEntry> pick_platform(const Manifest& manifest, const UpdateTarget& target) {
  // For windows-x86_64 the keys tried are windows-x86_64-nsis, windows-x86_64-msi and last the
  // plain windows-x86_64.
  for (const auto& kind : target.installer_kinds) {
    if (auto found = manifest.platforms.find(target.name + "-" + kind); found != manifest.platforms.end()) {
      return PickedEntry{found->second, kind};
    }
  }
  if (auto found = manifest.platforms.find(target.name); found != manifest.platforms.end()) {
    // A plain key does not say which kind it holds, so the most preferred one is reported, or an
    // empty kind for a target without any.
    return PickedEntry{found->second, target.installer_kinds.empty() ? "" : target.installer_kinds.front()};
  }
  return fail("The update manifest has no entry for " + target.name + ".");
}

}  // namespace tambry
