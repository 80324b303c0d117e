/*
 * Checks the path from a manifest's text to a decision about an update, with no network or files.
 * Text goes through parse_manifest, the parsed result through pick_platform with a target, and
 * check_signed_version compares the version in a signature's trusted comment with the offered and
 * the current one. Each step returns either a value or an error text, and the tests compare those
 * texts word for word, so rewording a message means changing it here too.
 */
#include <gtest/gtest.h>

#include "manifest.hpp"
#include "support.hpp"
#include "updater.hpp"

namespace tambry {
namespace {

using Json = nlohmann::ordered_json;

// Notes are optional: absent ones are no error and give an empty value. Notes that are not text
// make the whole manifest invalid.
TEST(Manifest, ReadsNotesWhenPresentAndNullWhenAbsent) {
  const Json platforms = {{"linux-x86_64", {{"url", "https://x/i"}, {"signature", "c2ln"}}}};
  auto with = parse_manifest(test::manifest_json("0.3.1", platforms, "Faster boards."));
  ASSERT_TRUE(with) << with.error();
  EXPECT_EQ(with->notes, "Faster boards.");
  auto without = parse_manifest(test::manifest_json("0.3.1", platforms));
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->notes);

  // Each text has one thing wrong and is otherwise complete enough to reach the check meant for
  // it. The last entry has a url but no signature, and must fail even though no machine has asked
  // for it.
  const std::pair<const char*, const char*> bad[] = {
      {"not json", "The update manifest is not valid: it is not JSON."},
      {R"({"platforms":{}})", "The update manifest is not valid: \"version\" is missing."},
      {R"({"version":"v1","platforms":{}})",
       "The update manifest is not valid: \"version\" is not a semantic version."},
      {R"({"version":"1.0.0","notes":5,"platforms":{}})",
       "The update manifest is not valid: \"notes\" is not text."},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"u"}}})",
       "The update manifest is not valid: the entry \"linux-x86_64\" needs a url and a signature."},
  };
  for (const auto& [text, error] : bad) {
    auto parsed = parse_manifest(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), error);
  }
}

TEST(Manifest, PicksTheEntryForTheMachineUnderstandingWindowsInstallerKeys) {
  // The url is just a label, so the assertions can tell which entry was picked.
  const auto entry = [](const char* url) { return Json{{"url", url}, {"signature", "s"}}; };
  auto both = parse_manifest(test::manifest_json("1.0.0", {{"windows-x86_64-msi", entry("msi")},
                                                           {"windows-x86_64-nsis", entry("nsis")},
                                                           {"windows-x86_64", entry("plain")},
                                                           {"linux-x86_64", entry("linux")}}));
  ASSERT_TRUE(both);
  // The target lists nsis before msi and the manifest has them the other way round, so choosing
  // nsis shows that the target's order decides.
  const UpdateTarget windows{"windows-x86_64", {"nsis", "msi"}};
  EXPECT_EQ(pick_platform(*both, windows)->entry.url, "nsis");
  EXPECT_EQ(pick_platform(*both, windows)->installer_kind, "nsis");
  // A target without installer kinds is looked up by its bare name.
  EXPECT_EQ(pick_platform(*both, UpdateTarget{"linux-x86_64", {}})->entry.url, "linux");

  // With no nsis entry the next kind is tried: "windows-x86_64-nsis" is missing,
  // "windows-x86_64-msi" is found.
  auto msi_only = parse_manifest(test::manifest_json("1.0.0", {{"windows-x86_64-msi", entry("msi")}}));
  EXPECT_EQ(pick_platform(*msi_only, windows)->installer_kind, "msi");
  // With neither kind present, the bare "windows-x86_64" key is the last resort.
  auto plain = parse_manifest(test::manifest_json("1.0.0", {{"windows-x86_64", entry("plain")}}));
  EXPECT_EQ(pick_platform(*plain, windows)->entry.url, "plain");

  // This manifest has only a Windows entry. The error names the target that was looked for.
  const auto none = pick_platform(*msi_only, UpdateTarget{"linux-x86_64", {}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "The update manifest has no entry for linux-x86_64.");
#ifdef _WIN32
  EXPECT_EQ(this_machine_target().name, "windows-x86_64");
  // The order is part of what is checked, as it sets which installer is preferred.
  EXPECT_EQ(this_machine_target().installer_kinds, (std::vector<std::string>{"nsis", "msi"}));
#else
  EXPECT_EQ(this_machine_target().name, "linux-x86_64");
#endif
}

// Tying the signed comment to the offer stops an old, correctly signed installer from being
// offered under a newer number.
TEST(SignedVersion, TheTrustedCommentMustNameTheOfferedVersionAndItMustBeNewer) {
  // Dereferences without a check, so it is only for texts that are valid versions.
  const auto v = [](const char* text) { return *parse_version(text); };
  struct Case {
    const char* comment;
    const char* offered;
    const char* error;  // nullptr: accepted
  };
  // The comment is split at tabs and a field counts only if it starts with "version:", so
  // "myversion:0.3.1" names no version. Two version fields are refused even when one of them
  // matches the offer. A single version must equal the offered one and also be above the current
  // one.
  const Case cases[] = {
      {"timestamp:0\tfile:tambry.exe\tversion:0.3.1", "0.3.1", nullptr},
      {"version:0.3.1", "0.3.1", nullptr},
      {"timestamp:0\tfile:tambry.exe", "0.3.1",
       "The update's signature does not name the version it was made for."},
      {"timestamp:0\tversion:", "0.3.1", "The update's signature does not name the version it was made for."},
      {"timestamp:0\tversion:banana", "0.3.1",
       "The update's signature does not name the version it was made for."},
      {"version:0.3.1\tversion:0.3.2", "0.3.2", "The update's signature names more than one version."},
      {"timestamp:0\tversion:0.2.0", "0.3.1",
       "The update was signed for Tambry 0.2.0, not for the offered 0.3.1."},
      {"timestamp:0\tmyversion:0.3.1", "0.3.1",
       "The update's signature does not name the version it was made for."},
      {"version:0.3.0", "0.3.0", "The signed update 0.3.0 is not newer than this Tambry (0.3.0)."},
      {"version:0.2.9", "0.2.9", "The signed update 0.2.9 is not newer than this Tambry (0.3.0)."},
  };
  for (const auto& c : cases) {
    // The current version is 0.3.0 in all cases, so an offer of 0.3.0 is refused just as 0.2.9 is:
    // equal is not newer.
    const auto status = check_signed_version(c.comment, v(c.offered), v("0.3.0"));
    if (!c.error) {
      EXPECT_TRUE(status) << c.comment << ": " << status.error();
    } else {
      ASSERT_FALSE(status) << c.comment;
      EXPECT_EQ(status.error(), c.error) << c.comment;
    }
  }
}

}  // namespace
}  // namespace tambry
