// Signed self-update: the two update commands. Each call builds its own updater from the
// settings, checks the manifest, and for an install downloads the installer (a progress event
// per chunk), verifies its minisign signature and only then writes and starts it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "identity.hpp"
#include "manifest.hpp"
#include "minisign.hpp"
#include "result.hpp"

namespace tambry {

inline constexpr std::string_view kUpdateProgressEvent = "tambry-update-progress";

using EmitEvent = std::function<void(std::string_view name, const nlohmann::ordered_json& payload)>;

// Starts a verified installer file in its passive mode; fails with the system's error text.
using InstallerLauncher =
    std::function<Status(const std::filesystem::path& installer, const std::string& installer_kind)>;

struct UpdateSettings {
  std::string endpoint;
  std::string public_key;  // Base64 of the minisign public key file
  bool allow_loopback_http = false;
  std::string current_version = std::string(kVersion);
  UpdateTarget target = this_machine_target();
};

struct UpdateOffer {
  Version version;
  std::optional<std::string> notes;
  PickedEntry installer;
};

class Updater {
 public:
  static Result<Updater> build(const UpdateSettings& settings);

  // The newer release the manifest offers, or nullopt when there is none.
  Result<std::optional<UpdateOffer>> check() const;
  // The installer's bytes; `on_progress` gets the running count and the total, if known.
  Result<std::string> download(
      const UpdateOffer& offer,
      const std::function<void(std::uint64_t, std::optional<std::uint64_t>)>& on_progress) const;
  Status verify(std::string_view installer, const UpdateOffer& offer) const;

 private:
  UpdateSettings settings_;
  Version current_;
  MinisignPublicKey key_;
};

// check_desktop_update: {currentVersion, available, version, notes}.
Result<nlohmann::ordered_json> check_desktop_update(const UpdateSettings& settings);

// install_desktop_update: fails with "Tambry is already up to date." when nothing newer is
// offered; `end_process` runs after the installer has been started.
Status install_desktop_update(const UpdateSettings& settings, const EmitEvent& emit,
                              const InstallerLauncher& launch, const std::function<void()>& end_process);

// Writes a verified installer to a new executable file in the temporary directory that only
// its owner can read and write, under a random name.
Result<std::filesystem::path> write_installer(std::string_view bytes, const std::string& installer_kind);

}  // namespace tambry
