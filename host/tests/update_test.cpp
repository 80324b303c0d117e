/*
 * Runs the updater against a loopback server that offers a manifest and an installer, from the
 * version check through download, signature check and launch. Each test publishes an offer, calls
 * the check or the whole install, then looks at the returned error, the progress events, the
 * launch count and the files left behind. The temporary directory is redirected to one the test
 * owns, so an installer file that was not cleaned up shows there. Installers meant to run are
 * small shell scripts, started by the real POSIX launcher.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "commands.hpp"
#include "shell/gtk/posix.hpp"
#include "support.hpp"
#include "updater.hpp"

namespace tambry {
namespace {

using Json = nlohmann::ordered_json;

// The trusted comment the release tooling signs: minisign's own fields plus the version.
std::string signed_for(const std::string& version) {
  return "timestamp:0\tfile:installer\tversion:" + version;
}

// The two key pairs are made once and shared by the whole suite. GoogleTest builds a new fixture
// object for each test, so the server with its request counts, the directory and the settings
// start fresh every time.
class Update : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    key = new test::MinisignKey();
    stranger = new test::MinisignKey();
  }
  static void TearDownTestSuite() {
    delete key;
    delete stranger;
  }

  void SetUp() override {
    settings.endpoint = server.url("/desktop/latest.json");
    settings.public_key = key->public_key_setting();
    settings.allow_loopback_http = true;
    // This name must match the platform key that offer() writes, or the check finds no entry for
    // the target.
    settings.target = UpdateTarget{"linux-x86_64", {}};
    settings.current_version = "0.3.0";  // the cases below are written against this release
    // Installers are written to the temporary directory: make it one we can inspect.
    saved_tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    // Set before any updater call, because the tests judge cleanup by what is left in this
    // directory.
    setenv("TMPDIR", tmp.path().c_str(), 1);
  }
  void TearDown() override {
    // Empty stands for "was not set", as SetUp stores it, so the variable is removed instead of
    // being left as an empty string.
    if (saved_tmpdir.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    }
  }

  // Publishes one release: a manifest for the fixture's target and the installer it points to. The
  // signature text is encoded in Base64 for the manifest. Without a Content-Length the installer's
  // end is marked by the connection closing, and the updater cannot know the total in advance.
  void offer(const std::string& version, const std::string& installer, const std::string& signature,
             const Json& notes = nullptr, bool content_length = true) {
    const Json platforms = {
        {"linux-x86_64", {{"url", server.url("/installer")}, {"signature", test::base64(signature)}}}};
    server.route("/desktop/latest.json", {200, test::manifest_json(version, platforms, notes)});
    server.route("/installer", {200, installer, content_length});
  }

  // Runs a whole install with the real launcher behind a counter. The results are added to the
  // caller's variables, so these have to start out empty, zero and false.
  Status install(std::vector<Json>& events, int& launched, bool& ended) {
    return install_desktop_update(
        settings,
        [&](std::string_view name, const Json& payload) {
          EXPECT_EQ(name, "tambry-update-progress");
          events.push_back(payload);
        },
        [&](const std::filesystem::path& file, const std::string& kind) {
          // Counted before the start is tried, so zero means the launcher was never reached, not
          // merely that it failed.
          ++launched;
          return gtk::start_installer_passive(file, kind);
        },
        [&] { ended = true; });
  }

  static inline test::MinisignKey* key = nullptr;
  static inline test::MinisignKey* stranger = nullptr;  // a key this build does not trust
  test::LoopbackServer server;
  test::TempDir tmp;
  UpdateSettings settings;
  std::string saved_tmpdir;
};

TEST_F(Update, CheckComparesVersionsAndReportsTheOffer) {
  struct Case {
    const char* version;
    Json notes;
    const char* expected;
  };
  // The offer must be strictly newer: an equal version, an older one and a prerelease of the
  // current one (0.3.0-rc.1 comes before 0.3.0) all count as up to date. In that case the version
  // and notes are reported as null even if the manifest has notes, as the first row does.
  const Case cases[] = {
      {"0.3.0", "same", R"({"currentVersion":"0.3.0","available":false,"version":null,"notes":null})"},
      {"0.2.9", nullptr, R"({"currentVersion":"0.3.0","available":false,"version":null,"notes":null})"},
      {"0.3.0-rc.1", nullptr, R"({"currentVersion":"0.3.0","available":false,"version":null,"notes":null})"},
      {"0.3.1", "Faster boards.",
       R"({"currentVersion":"0.3.0","available":true,"version":"0.3.1","notes":"Faster boards."})"},
      {"0.3.1", nullptr, R"({"currentVersion":"0.3.0","available":true,"version":"0.3.1","notes":null})"},
  };
  for (const auto& c : cases) {
    // The signature is a dummy, as a check succeeds without verifying one.
    offer(c.version, "x", "unused", c.notes);
    const auto status = check_desktop_update(settings);
    ASSERT_TRUE(status) << status.error();
    // Comparing the dumped text checks the order of the keys as well as their values.
    EXPECT_EQ(status->dump(), c.expected) << c.version;
  }
  EXPECT_EQ(server.requests("/installer"), 0);  // checking downloads nothing
}

TEST_F(Update, CheckFailsWithAClearTextForEachProblem) {
  // A well-formed manifest, but for another platform than the fixture's target.
  server.route("/desktop/latest.json",
               {200, test::manifest_json("0.4.0", {{"windows-x86_64", {{"url", "u"}, {"signature", "s"}}}})});
  auto no_entry = check_desktop_update(settings);
  ASSERT_FALSE(no_entry);
  EXPECT_EQ(no_entry.error(), "The update manifest has no entry for linux-x86_64.");

  // The endpoint stays on this missing path for the copies made below, except where one sets its
  // own. Their errors about the address or the key therefore have to come ahead of the 404.
  settings.endpoint = server.url("/missing.json");
  auto missing = check_desktop_update(settings);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "The update server answered with HTTP status 404.");

  UpdateSettings plain = settings;
  plain.allow_loopback_http = false;  // without the test-only setting, loopback HTTP is refused too
  auto insecure = check_desktop_update(plain);
  ASSERT_FALSE(insecure);
  EXPECT_EQ(insecure.error(), "Update addresses must use HTTPS: " + settings.endpoint);

  UpdateSettings remote = settings;
  // Loopback HTTP is still allowed in this copy, so the refusal shows that the exception does not
  // extend to other hosts.
  remote.endpoint = "http://updates.example.com/desktop/latest.json";
  auto not_loopback = check_desktop_update(remote);
  ASSERT_FALSE(not_loopback);
  EXPECT_EQ(not_loopback.error(), "Update addresses must use HTTPS: " + remote.endpoint);

  UpdateSettings keyless = settings;
  keyless.public_key = "";
  auto no_key = check_desktop_update(keyless);
  ASSERT_FALSE(no_key);
  EXPECT_EQ(no_key.error(), "Tambry cannot check for updates: this build has no update signing key.");

  UpdateSettings garbled = settings;
  garbled.public_key = "bm90IGEga2V5";
  auto bad_key = check_desktop_update(garbled);
  ASSERT_FALSE(bad_key);
  EXPECT_EQ(bad_key.error(), "The update signing key is not a minisign public key.");
}

TEST_F(Update, InstallRefusesWhenUpToDateWithoutDownloading) {
  // The offered version equals the current one, so the install must stop after the manifest: no
  // request for the installer, no progress event and no launch.
  offer("0.3.0", "x", "unused");
  std::vector<Json> events;
  int launched = 0;
  bool ended = false;
  const auto status = install(events, launched, ended);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Tambry is already up to date.");
  EXPECT_EQ(server.requests("/installer"), 0);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(launched, 0);
}

TEST_F(Update, DownloadReportsEveryChunkWithAndWithoutContentLength) {
  const std::string installer(300000, 'i');
  for (bool content_length : {true, false}) {
    // The dummy signature does not matter here, because download() only fetches the bytes; this
    // test never installs them.
    offer("0.3.1", installer, "unused", nullptr, content_length);
    auto updater = Updater::build(settings);
    ASSERT_TRUE(updater) << updater.error();
    auto found = updater->check();
    // Two layers: the check itself succeeded, and it found a newer release.
    ASSERT_TRUE(found && found->has_value());
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progress;
    const auto file = tmp / "download";
    auto done =
        updater->download(**found, file, [&](std::uint64_t downloaded, std::optional<std::uint64_t> total) {
          progress.emplace_back(downloaded, total);
        });
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(test::read_file(file), installer);
    ASSERT_GE(progress.size(), 2u) << "the server sends the body in several pieces";
    // The callback receives the running total rather than the size of each piece, so the numbers
    // must rise strictly and end at the full size.
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].first, progress[i - 1].first);
    EXPECT_EQ(progress.back().first, installer.size());
    for (const auto& [downloaded, total] : progress) {
      if (content_length) {
        EXPECT_EQ(total, installer.size());
      } else {
        EXPECT_FALSE(total);
      }
    }
  }
}

TEST_F(Update, InstallStartsAVerifiedInstallerInPassiveModeAndEnds) {
  const auto marker = tmp / "installer-ran";
  // The script writes its arguments to the marker file, which proves both that it ran and how it
  // was called.
  const std::string installer = "#!/bin/sh\necho \"$@\" > '" + marker.string() + "'\n";
  // Signed in the legacy format and sent without a Content-Length, so the install has to work with
  // both; the last event's total is null for that reason.
  offer("0.3.1", installer, key->sign(installer, true, signed_for("0.3.1")), nullptr, false);
  std::vector<Json> events;
  int launched = 0;
  bool ended = false;
  const auto status = install(events, launched, ended);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(launched, 1);
  EXPECT_TRUE(ended);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().dump(),
            R"({"downloaded":)" + std::to_string(installer.size()) + R"(,"total":null})");
  // The shell makes the file before it writes the line: wait for the line.
  for (int i = 0; i < 100 && test::read_file(marker).empty(); ++i) {
    // At most 100 waits of 50 ms, about five seconds; a marker that does not exist yet reads as
    // empty and keeps the loop going.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(test::read_file(marker), "--passive --restart\n");
  std::vector<std::filesystem::path> left;
  // The installer was written to this same directory, so the marker being alone here shows that
  // the installer is gone.
  for (const auto& entry : std::filesystem::directory_iterator(tmp.path())) left.push_back(entry.path());
  EXPECT_EQ(left, std::vector<std::filesystem::path>{marker}) << "the installer file is removed once it runs";
}

TEST_F(Update, AnInstallerThatCannotStartIsRemoved) {
  const std::string installer = "#!/bin/sh\nexit 0\n";
  // The signature is valid and names the offered version, so the install gets as far as the
  // launcher.
  offer("0.3.1", installer, key->sign(installer, false, signed_for("0.3.1")));
  bool ended = false;
  const auto status = install_desktop_update(
      settings, nullptr,
      [](const std::filesystem::path&, const std::string&) {
        // The launcher's error must reach the caller unchanged, and the callback that ends the
        // program must not run, since no installer has taken over.
        return Status(fail("No space left on device"));
      },
      [&] { ended = true; });
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "No space left on device");
  EXPECT_FALSE(ended);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST_F(Update, NothingIsWrittenOrStartedUnlessTheSignatureVerifies) {
  const std::string installer = "#!/bin/sh\ntouch /tmp/should-never-run\n";
  // Each signature is wrong in one way only: the first is made by another key over the right
  // bytes, the second by the right key over the installer with one space added.
  for (const std::string& signature : {stranger->sign(installer, false, signed_for("0.3.1")),
                                       key->sign(installer + " ", false, signed_for("0.3.1"))}) {
    offer("0.3.1", installer, signature);
    std::vector<Json> events;
    int launched = 0;
    bool ended = false;
    const auto status = install(events, launched, ended);
    ASSERT_FALSE(status);
    EXPECT_FALSE(events.empty());  // it was downloaded, then refused
    EXPECT_EQ(launched, 0);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "no installer file is kept";
  }
}

TEST_F(Update, ADownloadThatBreaksOffInstallsNothing) {
  const std::string installer(100000, 'i');
  offer("0.3.1", installer, key->sign(installer, false, signed_for("0.3.1")));
  // Replaces the route from offer(): 100,000 bytes are sent but 105,000 are announced. The
  // signature matches the bytes sent, so it is the short transfer that must cause the failure.
  server.route("/installer", {200, installer, true, 5000});  // the connection closes 5,000 bytes short
  std::vector<Json> events;
  int launched = 0;
  bool ended = false;
  const auto status = install(events, launched, ended);
  ASSERT_FALSE(status);
  // Only the start of the message is compared; the reason that follows is shown if the test fails.
  EXPECT_EQ(status.error().rfind("Tambry could not reach the update server: ", 0), 0u) << status.error();
  ASSERT_FALSE(events.empty());
  // The total is the announced size, not what really arrived, so the last count has to stay below
  // it.
  EXPECT_EQ(events.back()["total"], 105000);
  EXPECT_LT(events.back()["downloaded"].get<std::uint64_t>(), 105000u);
  EXPECT_EQ(launched, 0);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST_F(Update, AServerThatOnlyTricklesIsGivenUp) {
  // A byte every 50 ms, against a floor of 1,000 bytes a second held for a second.
  settings.low_speed = {1000, 1};
  // 219 bytes at one every 50 ms would take about 11 seconds, well past the one second allowed.
  // The rate is 20 bytes a second.
  const std::string installer = "#!/bin/sh\nexit 0\n#" + std::string(200, 'i') + "\n";
  // Slows the manifest in one pass and the installer in the other, as the limit has to hold for
  // both requests.
  for (const char* trickling : {"/desktop/latest.json", "/installer"}) {
    offer("0.3.1", installer, key->sign(installer, false, signed_for("0.3.1")));
    // Comes after offer(), because trickle() slows the body of a route that is already set up.
    server.trickle(trickling, std::chrono::milliseconds(50));
    std::vector<Json> events;
    int launched = 0;
    bool ended = false;
    const auto status = install(events, launched, ended);
    ASSERT_FALSE(status) << trickling;
    EXPECT_EQ(status.error(),
              "The update server is too slow: it sent less than 1000 bytes a second for 1 second.")
        << trickling;
    EXPECT_EQ(launched, 0);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
  }
}

TEST_F(Update, AProperlySignedOlderInstallerIsRefusedUnderANewerManifest) {
  const std::string installer = "#!/bin/sh\ntouch /tmp/should-never-run\n";
  // Both signatures are genuine and cover the offered bytes; only the trusted comment differs. One
  // names version 0.2.0 and the other names none, and neither may pass for the 0.3.1 in the
  // manifest.
  for (const std::string& comment : {signed_for("0.2.0"), std::string("timestamp:0\tfile:installer")}) {
    offer("0.3.1", installer, key->sign(installer, false, comment));
    std::vector<Json> events;
    int launched = 0;
    bool ended = false;
    const auto status = install(events, launched, ended);
    ASSERT_FALSE(status) << comment;
    EXPECT_EQ(launched, 0);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path())) << "no installer file is kept";
  }
}

TEST_F(Update, AnInstallerAboveTheCapIsRefusedWhileItDownloadsAndNothingIsKept) {
  const std::string installer(200000, 'i');
  offer("0.3.1", installer, key->sign(installer, false, signed_for("0.3.1")));
  // The installer is four times this limit and properly signed, so its size is the only ground for
  // refusal.
  settings.installer_limit_bytes = 50000;
  std::vector<Json> events;
  int launched = 0;
  bool ended = false;
  const auto status = install(events, launched, ended);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "The update installer is larger than Tambry accepts.");
  EXPECT_EQ(launched, 0);
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST_F(Update, ProgressEventsComeAtMostOncePerPercentAndEndWithTheWholeCount) {
  const std::string installer = "#!/bin/sh\nexit 0\n#" + std::string(4 * 1024 * 1024, 'i') + "\n";
  for (bool content_length : {true, false}) {
    offer("0.3.1", installer, key->sign(installer, false, signed_for("0.3.1")), nullptr, content_length);
    std::vector<Json> events;
    int launched = 0;
    bool ended = false;
    std::vector<std::uint64_t> chunks;
    // Count the raw chunks too, so the test shows there were more of them than events.
    auto updater = Updater::build(settings);
    ASSERT_TRUE(updater);
    auto found = updater->check();
    ASSERT_TRUE(found && found->has_value());
    ASSERT_TRUE(updater->download(**found, tmp / "raw",
                                  [&](std::uint64_t downloaded, auto) { chunks.push_back(downloaded); }));
    // Removed so that the directory is empty again before the install runs.
    std::filesystem::remove(tmp / "raw");
    // More chunks than the 101 events allowed below; otherwise one event per chunk could pass
    // unnoticed.
    ASSERT_GT(chunks.size(), 101u);

    ASSERT_TRUE(install(events, launched, ended)) << content_length;
    ASSERT_FALSE(events.empty());
    // Whole percents from 0 to 100 give at most 101 events. Without a total there is no percent to
    // go by, and this body of just over 4 MiB may cause no more than six.
    EXPECT_LE(events.size(), content_length ? 101u : 6u);
    for (std::size_t i = 1; i < events.size(); ++i) {
      const auto before = events[i - 1]["downloaded"].get<std::uint64_t>();
      const auto now = events[i]["downloaded"].get<std::uint64_t>();
      if (content_length) {
        // Integer division gives the whole percent: of 4,194,323 bytes, 41,943 are still 0 percent
        // and 41,944 are 1. Two events in a row may not share one.
        EXPECT_GT(now * 100 / installer.size(), before * 100 / installer.size());
      } else {
        EXPECT_GT(now, before);
      }
    }
    EXPECT_EQ(events.back()["downloaded"], installer.size());
    for (const auto& file : std::filesystem::directory_iterator(tmp.path())) std::filesystem::remove(file);
  }
}

}  // namespace
}  // namespace tambry
