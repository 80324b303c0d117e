#include "updater.hpp"

#include <sodium.h>

#include "file_io.hpp"
#include "http.hpp"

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
  const auto failure = [](const std::error_code& error) {
    return fail("Tambry could not write the update installer: " + error.message());
  };
  std::error_code error;
  const auto directory = std::filesystem::temp_directory_path(error);
  if (error) return failure(error);
  if (sodium_init() < 0) return fail("Tambry could not write the update installer: no random source.");
  // A name nobody can guess, so nobody can have put a file or a link there beforehand.
  unsigned char random[16];
  randombytes_buf(random, sizeof random);
  char hex[2 * sizeof random + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  const std::string suffix = installer_kind == "msi" ? ".msi" : installer_kind == "nsis" ? ".exe" : "";
  const auto path = directory / ("tambry-update-" + std::string(hex) + suffix);
  // The file is the owner's alone, and executable, before any byte goes in.
  error = write_whole_file(path, {});
  if (!error) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
  }
  if (!error) error = write_whole_file(path, bytes);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return failure(error);
  }
  return path;
}

}  // namespace tambry
