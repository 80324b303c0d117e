// The update installer's temporary file through a real download, on every system: made, filled
// and removed again under a temporary directory named in Cyrillic, as a Windows user's is.
#include <gtest/gtest.h>
#include <sodium.h>

#include "http.hpp"
#include "support.hpp"
#include "updater.hpp"

namespace tambry {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// "Загрузки"
const char* const kDownloads = "\xD0\x97\xD0\xB0\xD0\xB3\xD1\x80\xD1\x83\xD0\xB7\xD0\xBA\xD0\xB8";

// Members are destroyed in reverse order, so override_ goes before the server and before dir, the
// directory that holds the folder it points to. It is optional because it can be built only once
// SetUp has made that folder. Keep it declared last.
class InstallerDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    temporary = dir.path() / test::utf8_path(kDownloads);
    fs::create_directory(temporary);
    override_.emplace(temporary);
  }
  // Looks for entries of any name, so a leftover that does not look like an installer file fails a
  // test too.
  bool temporary_is_empty() const { return fs::is_empty(temporary); }

  test::TempDir dir;
  fs::path temporary;
  test::LoopbackServer server;

 private:
  std::optional<test::TemporaryDirectoryOverride> override_;
};

// One file serves two downloads: the first stays under its limit and is compared byte for byte,
// the second passes its limit and must end in the caller's own error text.
TEST_F(InstallerDownload, StreamsTheBodyIntoTheInstallerFileAndStopsAtTheLimit) {
  std::string body;
  // 307200 bytes in all. As 7 and 256 share no factor, the bytes run through all 256 values before
  // repeating, among them NUL, CR and LF, which a file opened in text mode would spoil.
  for (int i = 0; i < 300 * 1024; ++i) body += static_cast<char>(i * 7);
  server.route("/installer", {200, body});
  const auto file = create_installer_file("nsis");
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->extension(), ".exe");
  std::uint64_t received = 0;
  // The limit of 1048576 bytes is well above the 307200 sent. The callback gets the size of each
  // chunk, not a running total, so the sum must come to the body's size.
  const auto done =
      http_download(server.url("/installer"), true, {}, *file, 1024 * 1024, "too large",
                    [&](std::size_t chunk, std::optional<std::uint64_t>) { received += chunk; });
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(received, body.size());
  EXPECT_EQ(test::read_file(*file), body);

  // The same body against a limit of 1024 bytes, this time with no progress callback.
  const auto refused = http_download(server.url("/installer"), true, {}, *file, 1024, "too large", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "too large");
  // Works whether or not the refused download left the file: removing a missing path returns false
  // and does not throw.
  fs::remove(*file);
  EXPECT_TRUE(temporary_is_empty());
}

// A minisign public key of a fresh Ed25519 pair, as the settings hold it: Base64 of the key file.
std::string public_key_setting() {
  unsigned char key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(key, secret);
  // The key block is 2 + 8 + 32 = 42 bytes: algorithm, key id, Ed25519 key. It is encoded once as
  // a line of the key file, and then the whole file is encoded again. The secret half is dropped
  // on return, so nothing can be signed for this key.
  std::string encoded = "Ed";
  encoded.append(8, '\x01');  // the key id
  encoded.append(reinterpret_cast<const char*>(key), sizeof key);
  return test::base64("untrusted comment: minisign public key 0101010101010101\n" + test::base64(encoded) +
                      "\n");
}

TEST_F(InstallerDownload, AnInstallerWhoseSignatureFailsIsRemovedAndNeverStarted) {
  // libsodium returns 0 on the first call, 1 when already set up and -1 on failure. It has to run
  // before public_key_setting makes a key pair.
  ASSERT_GE(sodium_init(), 0);
  // The form is right and only the signatures are filler: 2 + 8 + 64 bytes, then a global
  // signature of 64. The key id equals the one in public_key_setting, so the refusal cannot come
  // from a key that does not match.
  const std::string signature =
      "untrusted comment: signature\n" + test::base64("ED" + std::string(8, '\x01') + std::string(64, 's')) +
      "\ntrusted comment: version:0.4.0\n" + test::base64(std::string(64, 'g')) + "\n";
  const Json entry = {{"url", server.url("/installer")}, {"signature", test::base64(signature)}};
  // The entry is filed under this machine's own target name, so the update finds it on each
  // system. 0.4.0 is newer than the current 0.3.0, so the version gives no reason to stop.
  server.route("/latest.json", {200, test::manifest_json("0.4.0", {{this_machine_target().name, entry}})});
  server.route("/installer", {200, std::string(4096, 'i')});
  UpdateSettings settings;
  settings.endpoint = server.url("/latest.json");
  settings.public_key = public_key_setting();
  settings.allow_loopback_http = true;
  settings.current_version = "0.3.0";
  int started = 0;
  // The callback takes the place of starting the installer. It would report success, so only the
  // count shows whether it was reached.
  const auto installed = install_desktop_update(
      settings, nullptr,
      [&](const fs::path&, const std::string&) {
        ++started;
        return ok_status();
      },
      nullptr);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "The update signature does not match the downloaded file.");
  // One request shows the installer really was fetched, so the refusal came after the download and
  // there was a file to remove.
  EXPECT_EQ(server.requests("/installer"), 1);
  EXPECT_EQ(started, 0);
  EXPECT_TRUE(temporary_is_empty());
}

}  // namespace
}  // namespace tambry
