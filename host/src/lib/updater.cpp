/*
 * Finds, downloads, verifies and starts an update. check_desktop_update only asks whether there is
 * one; install_desktop_update asks again for itself and then goes through the whole sequence. Both
 * build an Updater, which refuses unusable settings before any request is made. The order in
 * install_desktop_update matters: the private file is created first, the download fills it, the
 * signature and the version it names are checked, and only then is the installer launched. From
 * the file's creation on, every failure removes it before the error is returned.
 */
#include "updater.hpp"

#include <sodium.h>

#include <chrono>

#include "file_io.hpp"
#include "http.hpp"

namespace tambry {
namespace {

constexpr std::string_view kInstallerPrefix = "tambry-update-";

// An installer started on Windows holds its file open, and Windows removes no open file, so the
// copy an update could not remove is removed by a later one. Only copies over a day old: a newer
// one may be another Tambry's download in progress.
void remove_leftover_installers(const std::filesystem::path& directory) {
  // Cleaning up is a best effort: an error while listing ends the loop, and an error on one file
  // is ignored, so neither can stop an update.
  std::error_code error;
  const auto now = std::filesystem::file_time_type::clock::now();
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    if (utf8_text(it->path().filename()).rfind(kInstallerPrefix, 0) != 0) continue;
    std::error_code ignored;
    const auto written = std::filesystem::last_write_time(it->path(), ignored);
    // A file whose time cannot be read is kept, and so is one dated in the future, since its age
    // comes out negative and thus below 24 hours.
    if (ignored || now - written < std::chrono::hours(24) || !it->is_regular_file(ignored)) continue;
    std::filesystem::remove(it->path(), ignored);
  }
}

}  // namespace

// Settings are checked from the simplest fault to the most involved, and the first one found gives
// the message. An Updater that comes out of here has a parsed key and a parsed version, so the
// other methods need not check them again.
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
  auto body = http_get(settings_.endpoint, settings_.allow_loopback_http, settings_.low_speed);
  if (!body) return body.failure();
  auto manifest = parse_manifest(*body);
  if (!manifest) return manifest.failure();
  // Picked before the versions are compared, so a manifest without an entry for this machine is an
  // error even when it offers nothing newer.
  auto entry = pick_platform(*manifest, settings_.target);
  if (!entry) return entry.failure();
  // An empty offer is a success and means up to date. With 1.4.0 running, a manifest for 1.4.0,
  // 1.3.9 or 1.4.0+b2 ends here, the last because build metadata does not count.
  if (compare_versions(manifest->version, current_) <= 0) return std::optional<UpdateOffer>{};
  return std::optional<UpdateOffer>{UpdateOffer{manifest->version, manifest->notes, *entry}};
}

Status Updater::download(
    const UpdateOffer& offer, const std::filesystem::path& file,
    const std::function<void(std::uint64_t, std::optional<std::uint64_t>)>& on_progress) const {
  // http_download reports chunk lengths; they are added up here so that on_progress gets the
  // running count. The lambda may capture by reference because the call returns only when the
  // transfer is over.
  std::uint64_t downloaded = 0;
  return http_download(offer.installer.entry.url, settings_.allow_loopback_http, settings_.low_speed, file,
                       settings_.installer_limit_bytes, "The update installer is larger than Tambry accepts.",
                       [&](std::size_t chunk, std::optional<std::uint64_t> total) {
                         downloaded += chunk;
                         if (on_progress) on_progress(downloaded, total);
                       });
}

Status Updater::verify(const std::filesystem::path& file, const UpdateOffer& offer) const {
  // The manifest carries the signature file as Base64, and the Base64 lines inside it are decoded
  // later by the minisign code.
  auto signature = decode_base64(offer.installer.entry.signature);
  if (!signature) return fail("The update signature could not be decoded.");
  auto comment = verify_minisign_file(file, *signature, key_, settings_.installer_limit_bytes);
  if (!comment) return comment.failure();
  // The comment may be used for this only because verify_minisign_file has just checked it against
  // the key.
  return check_signed_version(*comment, offer.version, current_);
}

// Ties the installer to the offered version. The manifest's version number is not covered by the
// signature, so an old installer, still correctly signed, could be listed under a new number:
// offered as 1.5.0 but signed with "version:1.3.0", it is refused here. Fields are separated by
// tabs or spaces, and those without the "version:" prefix are skipped.
Status check_signed_version(std::string_view trusted_comment, const Version& offered,
                            const Version& running) {
  constexpr std::string_view kField = "version:";
  std::optional<Version> signed_version;
  bool named = false;
  while (!trusted_comment.empty()) {
    const std::size_t end = trusted_comment.find_first_of("\t ");
    const std::string_view field = trusted_comment.substr(0, end);
    trusted_comment.remove_prefix(end == std::string_view::npos ? trusted_comment.size() : end + 1);
    if (field.rfind(kField, 0) != 0) continue;
    // `named` is kept apart from `signed_version` so that a second field is refused even when the
    // first did not parse.
    if (named) return fail("The update's signature names more than one version.");
    named = true;
    signed_version = parse_version(field.substr(kField.size()));
  }
  // Reached without a value both when there was no version field and when its text is not a
  // semantic version.
  if (!signed_version) return fail("The update's signature does not name the version it was made for.");
  if (compare_versions(*signed_version, offered) != 0) {
    return fail("The update was signed for Tambry " + signed_version->text() + ", not for the offered " +
                offered.text() + ".");
  }
  if (compare_versions(*signed_version, running) <= 0) {
    return fail("The signed update " + signed_version->text() + " is not newer than this Tambry (" +
                running.text() + ").");
  }
  return ok_status();
}

Result<nlohmann::ordered_json> check_desktop_update(const UpdateSettings& settings) {
  nlohmann::ordered_json status;
  status["currentVersion"] = settings.current_version;
  auto updater = Updater::build(settings);
  if (!updater) return updater.failure();
  auto offer = updater->check();
  if (!offer) return offer.failure();
  status["available"] = offer->has_value();
  // Without an update, "version" and "notes" are present as null rather than left out; notes are
  // also null when the manifest has none.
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
  // Refers into `offer`, which therefore has to stay alive and unchanged until the function
  // returns.
  const UpdateOffer& update = **offer;

  auto file = create_installer_file(update.installer.installer_kind);
  if (!file) return file.failure();
  // Removes the file and passes the first failure on; an error from the removal is dropped so that
  // it cannot replace the real reason.
  const auto discard = [&file](Failure failure) -> Status {
    std::error_code ignored;
    std::filesystem::remove(*file, ignored);
    return failure;
  };
  // One event per percent (or per mebibyte when the size is unknown), and always the last count:
  // every chunk would mean tens of thousands of page evaluations for a large installer.
  std::optional<std::uint64_t> last_step;
  std::uint64_t last_sent = 0;
  nlohmann::ordered_json progress;
  const auto send = [&](std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    progress["downloaded"] = downloaded;
    progress["total"] = total ? nlohmann::ordered_json(*total) : nullptr;
    last_sent = downloaded;
    if (emit) emit(kUpdateProgressEvent, progress);
  };
  std::optional<std::uint64_t> known_total;
  std::uint64_t received = 0;
  auto downloaded =
      updater->download(update, *file, [&](std::uint64_t count, std::optional<std::uint64_t> total) {
        received = count;
        known_total = total;
        // With a known size the step is a percentage: 120000 of 5000000 bytes gives 2, and further
        // chunks stay silent until 150000 bytes make it 3. Without one it is the number of whole
        // mebibytes. The first chunk is sent whatever its step, since last_step is still empty.
        const std::uint64_t step = total && *total > 0 ? count * 100 / *total : count / (1024 * 1024);
        if (last_step && step <= *last_step) return;
        last_step = step;
        send(count, total);
      });
  if (!downloaded) return discard(downloaded.failure());
  // A download of unknown size rarely ends on a step: at 2.5 MiB the last event came just after 2
  // MiB, so the final count is sent here. When it went out already, or the body was empty, nothing
  // is sent.
  if (received != last_sent) send(received, known_total);
  // Nothing is started before the signature and its version hold.
  if (auto verified = updater->verify(*file, update); !verified) return discard(verified.failure());
  if (auto started = launch(*file, update.installer.installer_kind); !started)
    return discard(started.failure());
  // The running installer holds the file open by now (see InstallerLauncher); no copy of it is
  // left behind in the temporary directory, or on Windows, where an open file stays, past the
  // next update (remove_leftover_installers).
  std::error_code ignored;
  std::filesystem::remove(*file, ignored);
  // Comes last, since nothing after a call that ends the process could be relied on to run.
  if (end_process) end_process();
  return ok_status();
}

Result<std::filesystem::path> create_installer_file(const std::string& installer_kind) {
  const auto failure = [](const std::error_code& error) {
    return fail("Tambry could not write the update installer: " + error.message());
  };
  std::error_code error;
  const auto directory = std::filesystem::temp_directory_path(error);
  if (error) return failure(error);
  // libsodium has to be initialised before its random source is used.
  if (sodium_init() < 0) return fail("Tambry could not write the update installer: no random source.");
  // A name nobody can guess, so nobody can have put a file or a link there beforehand.
  unsigned char random[16];
  randombytes_buf(random, sizeof random);
  // Two hex digits for each of the 16 bytes and the terminating zero: 33 characters.
  char hex[2 * sizeof random + 1];
  sodium_bin2hex(hex, sizeof hex, random, sizeof random);
  // The suffix follows the installer kind, giving names such as "tambry-update-", 32 hex digits
  // and ".msi"; any other kind gets no suffix.
  const std::string suffix = installer_kind == "msi" ? ".msi" : installer_kind == "nsis" ? ".exe" : "";
  remove_leftover_installers(directory);
  const auto path = directory / (std::string(kInstallerPrefix) + std::string(hex) + suffix);
  // The file is the owner's alone, and executable, before any byte goes in.
  error = write_whole_file(path, {});
  if (!error) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
  }
  // A file whose permissions could not be set is not left behind. The removal uses its own error
  // code so that `error` still holds the reason to report.
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return failure(error);
  }
  return path;
}

}  // namespace tambry
