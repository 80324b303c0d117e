/*
 * Calls the command bodies directly with a fake platform in place of the desktop, then checks the
 * parsing and checking that come before them. Each test sets the fake's dialog answer or error
 * text, runs a command, and reads back what reached the platform or the disk. Calls in their JSON
 * form go through parse_command_call, then check_call, and then the definition's run. Expected
 * error texts are compared whole, since they are part of what the page receives.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "commands.hpp"
#include "file_io.hpp"
#include "support.hpp"

namespace tambry {
namespace {

using test::FakePlatform;
using test::TempDir;

TEST(OpenExternal, ChecksTheParsedSchemeAndHandsOnTheAddressAsGiven) {
  struct Case {
    const char* url;
    const char* error;             // nullptr: opens
    const char* opened = nullptr;  // what the opener gets when not the url itself
  };
  const char* kInvalid = "That link is invalid.";
  const char* kScheme = "Only HTTP and HTTPS links can open outside Tambry.";
  const Case cases[] = {
      {"https://example.com/board?id=1", nullptr},
      {"HTTPS://Example.com/Path", nullptr},  // the scheme is compared after parsing
      {"  http://example.com  ", nullptr, "http://example.com"},
      {"ht\ttp://example.com/a\nb", nullptr, "http://example.com/ab"},  // what the parser ignored is dropped
      {"https:example.com", nullptr},                                   // special schemes need no slashes
      {"http://127.0.0.1:8080/", nullptr},
      {"http://[::1]/", nullptr},
      {"mailto:someone@example.com", kScheme},
      {"file:///etc/passwd", kScheme},
      {"javascript:alert(1)", kScheme},
      {"ftp://example.com/", kScheme},
      {"/relative/path", kInvalid},
      {"example.com", kInvalid},
      {"", kInvalid},
      {"http://", kInvalid},
      {"https://exa mple.com/", kInvalid},
      {"https://example.com:99999/", kInvalid},
      {"http://1.2.3.256/", kInvalid},
      {"http://[::1/", kInvalid},
      {"1http://example.com", kInvalid},
  };
  // A fresh platform for each case, so that the list of opened addresses holds this case's address
  // alone.
  for (const auto& c : cases) {
    FakePlatform platform;
    const auto status = open_external(platform, c.url);
    if (c.error) {
      ASSERT_FALSE(status) << c.url;
      EXPECT_EQ(status.error(), c.error) << c.url;
      // A refused address must not reach the opener at all; returning an error is not enough.
      EXPECT_TRUE(platform.opened.empty()) << c.url;
    } else {
      ASSERT_TRUE(status) << c.url << ": " << status.error();
      ASSERT_EQ(platform.opened.size(), 1u);
      EXPECT_EQ(platform.opened[0], c.opened ? c.opened : c.url);
    }
  }
  // The address is valid here, so the error can only come from the opener, and its text must come
  // through without a prefix.
  FakePlatform failing;
  failing.opener_error = "Operation not supported";
  const auto status = open_external(failing, "https://example.com");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Operation not supported");
}

class PickJsonFile : public ::testing::Test {
 protected:
  // Writes the file and makes it the dialog's next answer before running the command. Cases that
  // need a missing file, a directory or no path set the dialog answer themselves.
  Result<Json> pick(const std::string& name, const std::string& content) {
    test::write_file(dir / name, content);
    platform.open_choice = DialogChoice{dir / name};
    return pick_json_file(platform);
  }
  TempDir dir;
  FakePlatform platform;
};

TEST_F(PickJsonFile, ReadsAFileOfExactlyTheLimit) {
  // The limit is inclusive: 20 * 1024 * 1024 = 20971520 bytes are still read, and one more is
  // refused in the next test.
  const std::string content(kImportLimitBytes, 'a');
  const auto picked = pick("board.json", content);
  ASSERT_TRUE(picked) << picked.error();
  EXPECT_EQ((*picked)["name"], "board.json");
  EXPECT_EQ((*picked)["size"].get<std::uint64_t>(), 20971520u);
  // Sizes are compared rather than contents, which keeps a failure from printing 20 MB of text.
  EXPECT_EQ((*picked)["text"].get<std::string>().size(), content.size());
  // Field order is part of the result.
  EXPECT_EQ(picked->begin().key(), "name");
}

TEST_F(PickJsonFile, RefusesOneByteMoreWithoutReadingIt) {
  // One byte over the limit and not valid UTF-8: the size message shows it was never read.
  const auto path = dir / "big.json";
  // resize_file needs an existing file, so an empty one is created first. It is then extended to
  // the limit, and the appended byte takes it one over.
  test::write_file(path, "");
  std::filesystem::resize_file(path, kImportLimitBytes);
  std::ofstream(path, std::ios::binary | std::ios::app).put('\xFF');
  platform.open_choice = DialogChoice{path};
  const auto picked = pick_json_file(platform);
  ASSERT_FALSE(picked);
  EXPECT_EQ(picked.error(), "That file is larger than Tambry's 20 MB import limit.");
}

TEST_F(PickJsonFile, ReportsEachWayOfFailingWithItsText) {
  // The byte C3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte, so the text is
  // malformed inside otherwise ordinary JSON.
  auto invalid = pick("bad.json", "{\"title\": \"\xC3\x28\"}");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "Tambry could not read that JSON file: the file is not valid UTF-8 text");

  platform.open_choice = DialogChoice{dir / "missing.json"};
  auto missing = pick_json_file(platform);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Tambry could not inspect that file: No such file or directory");

  // A directory passes the inspection that a missing file fails, so its error carries the reading
  // text instead.
  platform.open_choice = DialogChoice{dir.path()};
  auto directory = pick_json_file(platform);
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error(), "Tambry could not read that JSON file: Is a directory");

  // The user accepted, but the choice has no local path. That is an error, unlike an empty
  // open_choice, which means the dialog was cancelled.
  platform.open_choice = DialogChoice{std::nullopt};
  auto remote = pick_json_file(platform);
  ASSERT_FALSE(remote);
  EXPECT_EQ(remote.error(), "Tambry could not use that file.");
}

TEST_F(PickJsonFile, CancelIsNull) {
  platform.open_choice.reset();
  const auto cancelled = pick_json_file(platform);
  // Cancelling counts as success with a null value, so the page can tell it from a failure.
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(cancelled->is_null());
}

TEST(SaveTextFile, ProposesACleanedNameAndReplacesTheFileWhole) {
  TempDir dir;
  FakePlatform platform;
  const auto target = dir / "out.json";
  // Longer than the new content on purpose: if the file were overwritten in place without being
  // cut, the rest of the 1000 bytes would show up in the comparison below.
  test::write_file(target, std::string(1000, 'x'));
  platform.save_choice = DialogChoice{target};
  const auto saved = save_text_file(platform, "a:b?.json", "{\"caf\xC3\xA9\": 1}");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(*saved);
  // The colon and the question mark each become a hyphen. Only the proposed name is cleaned; the
  // file is written to the path the dialog returned.
  EXPECT_EQ(platform.proposed_name, "a-b-.json");
  EXPECT_EQ(test::read_file(target), "{\"caf\xC3\xA9\": 1}");

  ASSERT_TRUE(save_text_file(platform, "", "x"));
  // An empty suggestion stays empty and does not stop the save.
  EXPECT_EQ(platform.proposed_name, "");
}

TEST(SaveTextFile, CancelIsFalseAndFailuresCarryTheirText) {
  TempDir dir;
  FakePlatform platform;
  platform.save_choice.reset();
  const auto cancelled = save_text_file(platform, "b.json", "x");
  ASSERT_TRUE(cancelled);
  // The outer result is a success and the value inside it is false, so the two have to be checked
  // separately.
  EXPECT_FALSE(*cancelled);

  platform.save_choice = DialogChoice{std::nullopt};
  auto remote = save_text_file(platform, "b.json", "x");
  ASSERT_FALSE(remote);
  EXPECT_EQ(remote.error(), "Tambry could not use that save location.");

  // The parent directory does not exist and the save does not create it, so the system's error
  // text ends up in the message.
  platform.save_choice = DialogChoice{dir / "no-such-dir" / "b.json"};
  auto unwritable = save_text_file(platform, "b.json", "x");
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error(), "Tambry could not save that board: No such file or directory");
}

TEST(SaveTextFile, SavesUnderAnyNameTheFileSystemAllows) {
  // 255 bytes is the longest name Linux file systems take; the temporary file beside the target
  // must fit in that too.
  for (const std::size_t length : {1u, 200u, 255u}) {
    // Replacing an existing file and creating a new one are both tried at each length.
    for (const bool replacing : {false, true}) {
      TempDir dir;
      FakePlatform platform;
      const auto target = dir / std::string(length, 'b');
      if (replacing) test::write_file(target, "previous board");
      platform.save_choice = DialogChoice{target};
      const auto saved = save_text_file(platform, "b.json", "{}");
      ASSERT_TRUE(saved) << length << ": " << saved.error();
      EXPECT_EQ(test::read_file(target), "{}");
      std::vector<std::filesystem::path> left;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path());
      // The target has to be the only entry, so a temporary file left behind fails the test even
      // when the content is right.
      EXPECT_EQ(left, std::vector<std::filesystem::path>{target});
    }
  }
}

TEST(SaveTextFile, LoneSurrogatesInTheContentsAreSavedAsReplacementCharacters) {
  TempDir dir;
  FakePlatform platform;
  platform.save_choice = DialogChoice{dir / "s.json"};
  // The save command needs only the platform from its context, so the remaining members can stay
  // empty or null.
  CommandContext context{platform, {}, nullptr, nullptr};
  // What the page's JSON.stringify sends for "a\uD800b\uDFFFc" and a proper pair: escapes.
  auto call = parse_command_call(
      R"({"name":"save_text_file","args":{"suggestedName":"s.json","contents":"a\ud800b\udfffc\ud83d\udccc\\ud800"}})");
  ASSERT_TRUE(call) << call.error();
  // Gives access to the table entry for the command, whose run function takes the arguments that
  // were just checked.
  auto definition = check_call(*call);
  ASSERT_TRUE(definition) << definition.error();
  const auto saved = (*definition)->run(context, call->args);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(test::read_file(dir / "s.json"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c\xF0\x9F\x93\x8C\\ud800");
}

TEST(ShowNotification, CutsTitleAndBodyByCharactersAndPassesNotifierErrorsOn) {
  FakePlatform platform;
  std::string title;
  // Alternates one-byte and four-byte characters. The first 80 characters take 40 * 1 + 40 * 4 =
  // 200 bytes, so a cut that counted bytes, or UTF-16 units, would give a different title.
  for (int i = 0; i < 100; ++i) title += i % 2 ? "\xF0\x9F\x93\x8C" : "t";  // astral characters count once
  const std::string body(300, 'b');
  ASSERT_TRUE(show_notification(platform, title, body));
  ASSERT_EQ(platform.notifications.size(), 1u);
  std::string expected_title;
  for (int i = 0; i < 80; ++i) expected_title += i % 2 ? "\xF0\x9F\x93\x8C" : "t";
  EXPECT_EQ(platform.notifications[0].first, expected_title);
  EXPECT_EQ(platform.notifications[0].second, std::string(280, 'b'));

  // The fake now fails, and its text must come back as it is, with nothing added.
  platform.notifier_error = "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown";
  const auto failed = show_notification(platform, "t", "b");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown");
}

TEST(CommandCalls, RefusesUnknownNamesAndWrongArgumentsBeforeAnyBodyRuns) {
  struct Case {
    const char* message;
    const char* error;
  };
  const Case cases[] = {
      {R"({"name":"format_disk","args":{}})", "Tambry has no command named \"format_disk\"."},
      {R"({"name":"open_external","args":{}})", "open_external needs the argument \"url\"."},
      {R"({"name":"open_external","args":{"url":42}})",
       "The argument \"url\" of open_external must be text."},
      {R"({"name":"save_text_file","args":{"suggestedName":"a.json"}})",
       "save_text_file needs the argument \"contents\"."},
      {R"({"name":"show_notification","args":[1,2]})",
       "The arguments of show_notification must be an object with named fields."},
  };
  for (const auto& c : cases) {
    auto call = parse_command_call(c.message);
    // These messages are well formed, so parsing has to succeed; the refusal belongs to
    // check_call, which knows the commands and their arguments.
    ASSERT_TRUE(call) << c.message;
    auto definition = check_call(*call);
    ASSERT_FALSE(definition) << c.message;
    EXPECT_EQ(definition.error(), c.error);
  }
  // Here parsing itself fails: the text is empty or not JSON, the JSON is not an object, or the
  // name is missing or not text. One message covers these cases.
  for (const char* garbage : {"", "not json", "[]", R"({"args":{}})", R"({"name":7})"}) {
    auto call = parse_command_call(garbage);
    ASSERT_FALSE(call) << garbage;
    EXPECT_EQ(call.error(), "Tambry could not read that command call.");
  }
}

TEST(CommandCalls, RefusesDeepNestingAndOversizedCallsBeforeCopyingThem) {
  // 200,000 levels in about 400 KB: copying that recursively would end the process.
  const std::string deep = R"({"name":"show_notification","args":{"title":"t","body":"b","x":)" +
                           std::string(200000, '[') + std::string(200000, ']') + "}}";
  // The nesting sits in "x", a field the command does not use, and it is still refused: depth is
  // judged for the whole message, before the arguments are looked at.
  const auto nested = parse_command_call(deep);
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error(), "That command call is nested too deeply for Tambry.");
  // Brackets inside text are not nesting.
  const std::string text_with_brackets =
      R"({"name":"show_notification","args":{"title":")" + std::string(1000, '[') + R"(","body":"b"}})";
  EXPECT_TRUE(parse_command_call(text_with_brackets));

  // The title alone fills the limit, so the JSON around it takes the call over.
  const std::string large = R"({"name":"show_notification","args":{"title":")" +
                            std::string(kCommandCallLimitBytes, 't') + R"(","body":"b"}})";
  const auto oversized = parse_command_call(large);
  ASSERT_FALSE(oversized);
  EXPECT_EQ(oversized.error(), "That command call is larger than Tambry accepts.");
}

TEST(CommandCalls, RunsOnTheThreadTheTableNamesAndAnswersTheVersionOfPackageJson) {
  for (const char* name :
       {"open_external", "pick_json_file", "save_text_file", "show_notification", "desktop_version"}) {
    // Asserted first because the next line dereferences the pointer.
    ASSERT_NE(find_command(name), nullptr);
    EXPECT_EQ(find_command(name)->thread, CommandThread::kMain) << name;
  }
  // The update commands are named as worker commands, so that their network work does not hold up
  // the UI thread.
  for (const char* name : {"check_desktop_update", "install_desktop_update"}) {
    ASSERT_NE(find_command(name), nullptr);
    EXPECT_EQ(find_command(name)->thread, CommandThread::kWorker) << name;
  }
  FakePlatform platform;
  CommandContext context{platform, {}, nullptr, nullptr};
  auto call = parse_command_call(R"({"name":"desktop_version"})");
  ASSERT_TRUE(call);
  auto definition = check_call(*call);
  ASSERT_TRUE(definition);
  const auto version = (*definition)->run(context, call->args);
  ASSERT_TRUE(version);
  // package.json is where the version is written; the build must have carried it through.
  const auto package = Json::parse(test::read_file(TAMBRY_PACKAGE_JSON));
  // Compared with the file read at test time rather than a fixed string, so raising the version
  // needs no change here, while a build that carries an old one fails.
  EXPECT_EQ(*version, package.at("version"));
}

}  // namespace
}  // namespace tambry
