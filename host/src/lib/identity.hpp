// What the program is: compiled-in identity (the version comes from package.json through the
// generated version.hpp) and the deployment settings the build read from settings/<profile>.json
// (the generated settings.cpp defines built_in_settings()).
#pragma once

#include <string>
#include <string_view>

#include "version.hpp"

namespace tambry {

inline constexpr std::string_view kProductName = "Tambry";
inline constexpr std::string_view kDescription = "Tambry desktop project planning and bug triage";
inline constexpr std::string_view kMainWindowLabel = "main";

struct Settings {
  std::string profile;
  std::string cloud_url;   // the cloud project's address; its host goes into connect-src
  std::string worker_url;  // the intake service's base address; likewise
  std::string public_app_url;
  std::string update_endpoint;    // the release manifest, "/desktop/latest.json" on the public address
  std::string update_public_key;  // Base64 of the two-line minisign public key file
  bool update_allow_loopback_http = false;  // for tests against a loopback server only
  std::string app_identifier;               // reverse-domain, e.g. com.example.desktop
  std::string maker;
};

const Settings& built_in_settings();

}  // namespace tambry
