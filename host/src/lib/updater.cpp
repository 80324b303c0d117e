#include "updater.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fd_io.hpp"
#include "http.hpp"

extern char** environ;

namespace tambry {

Result<Updater> Updater::build(const UpdateSettings& settings) {
  if (settings.public_key.empty()) {
    return fail("Tambry cannot check for updates: this build has no update signing key.");
  }
  if (settings.endpoint.empty()) {
    return fail("Tambry cannot check for updates: this build has no update address.");
  }
  if (auto allowed = check_update_address(settings.endpoint, settings.allow_loopback_http); !allowed) {
    return allowed.failure();
  }
  auto key = parse_minisign_public_key_setting(settings.public_key);
  if (!key) return key.failure();
  const auto current = parse_version(settings.current_version);
  if (!current) return fail("Tambry's own version is not a semantic version.");
  Updater updater;
  updater.settings_ = settings;
  updater.current_ = *current;
  updater.key_ = *key;
  return updater;
}

Result<std::optional<UpdateOffer>> Updater::check() const {
  auto body = http_get(settings_.endpoint, settings_.allow_loopback_http);
  if (!body) return body.failure();
  auto manifest = parse_manifest(*body);
  if (!manifest) return manifest.failure();
  auto entry = pick_platform(*manifest, settings_.target);
  if (!entry) return entry.failure();
  if (compare_versions(manifest->version, current_) <= 0) return std::optional<UpdateOffer>{};
  return std::optional<UpdateOffer>{UpdateOffer{manifest->version, manifest->notes, *entry}};
}

Result<std::string> Updater::download(
    const UpdateOffer& offer,
    const std::function<void(std::uint64_t, std::optional<std::uint64_t>)>& on_progress) const {
  std::uint64_t downloaded = 0;
  return http_get(offer.installer.entry.url, settings_.allow_loopback_http,
                  [&](std::size_t chunk, std::optional<std::uint64_t> total) {
                    downloaded += chunk;
                    if (on_progress) on_progress(downloaded, total);
                  });
}

Status Updater::verify(std::string_view installer, const UpdateOffer& offer) const {
  auto signature = decode_base64(offer.installer.entry.signature);
  if (!signature) return fail("The update signature could not be decoded.");
  return verify_minisign(installer, *signature, key_);
}

Result<nlohmann::ordered_json> check_desktop_update(const UpdateSettings& settings) {
  nlohmann::ordered_json status;
  status["currentVersion"] = settings.current_version;
  auto updater = Updater::build(settings);
  if (!updater) return updater.failure();
  auto offer = updater->check();
  if (!offer) return offer.failure();
  status["available"] = offer->has_value();
  status["version"] = offer->has_value() ? nlohmann::ordered_json((*offer)->version.text()) : nullptr;
  status["notes"] =
      offer->has_value() && (*offer)->notes ? nlohmann::ordered_json(*(*offer)->notes) : nullptr;
  return status;
}

Status install_desktop_update(const UpdateSettings& settings, const EmitEvent& emit,
                              const InstallerLauncher& launch, const std::function<void()>& end_process) {
  auto updater = Updater::build(settings);
  if (!updater) return updater.failure();
  auto offer = updater->check();
  if (!offer) return offer.failure();
  if (!offer->has_value()) return fail("Tambry is already up to date.");
  const UpdateOffer& update = **offer;

  auto installer =
      updater->download(update, [&](std::uint64_t downloaded, std::optional<std::uint64_t> total) {
        nlohmann::ordered_json progress;
        progress["downloaded"] = downloaded;
        progress["total"] = total ? nlohmann::ordered_json(*total) : nullptr;
        if (emit) emit(kUpdateProgressEvent, progress);
      });
  if (!installer) return installer.failure();
  // Nothing touches the disk before the signature holds.
  if (auto verified = updater->verify(*installer, update); !verified) return verified.failure();

  auto file = write_installer(*installer, update.installer.installer_kind);
  if (!file) return file.failure();
  if (auto started = launch(*file, update.installer.installer_kind); !started) {
    std::error_code ignored;
    std::filesystem::remove(*file, ignored);
    return started.failure();
  }
  if (end_process) end_process();
  return ok_status();
}

Result<std::filesystem::path> write_installer(std::string_view bytes, const std::string& installer_kind) {
  std::error_code error;
  const auto directory = std::filesystem::temp_directory_path(error);
  if (error) return fail("Tambry could not write the update installer: " + error.message());
  const std::string suffix = installer_kind == "msi" ? ".msi" : installer_kind == "nsis" ? ".exe" : "";
  std::string name = (directory / ("tambry-update-XXXXXX" + suffix)).string();
  const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0)
    return fail("Tambry could not write the update installer: " + std::string(std::strerror(errno)));
  if (const int error = write_all(fd, bytes); error != 0) {
    ::close(fd);
    ::unlink(name.c_str());
    return fail("Tambry could not write the update installer: " + std::string(std::strerror(error)));
  }
  if (::fchmod(fd, 0700) != 0 || ::close(fd) != 0) {
    const int saved = errno;
    ::unlink(name.c_str());
    return fail("Tambry could not write the update installer: " + std::string(std::strerror(saved)));
  }
  return std::filesystem::path(name);
}

Status launch_installer_passive(const std::filesystem::path& installer,
                                const std::string& /*installer_kind*/) {
  // The installer runs on after this process ends: its own session, no inherited terminal.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  std::string program = installer.string();
  std::string passive = "--passive";
  char* argv[] = {program.data(), passive.data(), nullptr};
  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0)
    return fail("Tambry could not start the update installer: " + std::string(std::strerror(error)));
  return ok_status();
}

}  // namespace tambry
