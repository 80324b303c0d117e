// Signed self-update: the two update commands. Each call builds its own updater from the
// settings, checks the manifest, and for an install streams the installer into a private
// temporary file (progress events at most once per percent), verifies its minisign signature
// and signed version, and only then starts it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "http.hpp"
#include "identity.hpp"
#include "manifest.hpp"
#include "minisign.hpp"
#include "result.hpp"

namespace tambry {

inline constexpr std::string_view kUpdateProgressEvent = "tambry-update-progress";

using EmitEvent = std::function<void(std::string_view name, const nlohmann::ordered_json& payload)>;

// Starts a verified installer file in its passive mode; fails with the system's error text. The
// file is removed as soon as it returns, so by then the installer must hold it open (or have read
// it whole).
using InstallerLauncher =
    std::function<Status(const std::filesystem::path& installer, const std::string& installer_kind)>;

// Far above any real installer (tens of megabytes), low enough that a hostile or broken server
// cannot fill the disk.
inline constexpr std::uint64_t kInstallerLimitBytes = 512ull * 1024 * 1024;

struct UpdateSettings {
  std::string endpoint;
  std::string public_key;  // Base64 of the minisign public key file
  bool allow_loopback_http = false;
  std::string current_version = std::string(kVersion);
  UpdateTarget target = this_machine_target();
  std::uint64_t installer_limit_bytes = kInstallerLimitBytes;
  LowSpeedLimit low_speed;  // for the manifest and the installer alike; tests lower it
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
  // Streams the installer into `file`; `on_progress` gets the running count and the total, if
  // known, for every chunk.
  Status download(const UpdateOffer& offer, const std::filesystem::path& file,
                  const std::function<void(std::uint64_t, std::optional<std::uint64_t>)>& on_progress) const;
  // The signature over the file, then the version its trusted comment names.
  Status verify(const std::filesystem::path& file, const UpdateOffer& offer) const;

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

// A new, empty, executable file in the temporary directory that only its owner can read and
// write, under a random name, for the installer to be downloaded into.
Result<std::filesystem::path> create_installer_file(const std::string& installer_kind);

// The release tooling signs each installer with the trusted comment
// "timestamp:{t}\tfile:{name}\tversion:{version}" (host/README.md): the signed version must be
// the offered one and newer than the running one, so an older signed installer cannot be
// replayed under a newer manifest.
Status check_signed_version(std::string_view trusted_comment, const Version& offered, const Version& running);

}  // namespace tambry
