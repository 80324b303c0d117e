// Saving and reading where Windows and POSIX systems differ: names outside any ANSI code page,
// read-only targets, paths past MAX_PATH, names Windows changes or takes for devices, and the
// update installer's temporary file.
#include <gtest/gtest.h>

#include <chrono>

#include "commands.hpp"
#include "file_io.hpp"
#include "support.hpp"
#include "updater.hpp"

namespace tambry {
namespace {

namespace fs = std::filesystem;
using test::FakePlatform;
using test::TempDir;
using test::utf8_path;

// MinGW's directory listing does not take the extended form, so the path goes as it is.
std::vector<std::string> names_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(utf8_text(entry.path().filename()));
  }
  // A directory is listed in no particular order; sorting lets the tests compare with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// The names are spelled as UTF-8 bytes, so they do not depend on the encoding the compiler assumes
// for the source. utf8_path turns them into paths.
const char* const kCyrillic =
    "\xD0\x9F\xD0\xBE\xD0\xBB\xD1\x8C\xD0\xB7\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x82\xD0\xB5\xD0\xBB\xD1\x8C";
const char* const kJapanese = "\xE3\x83\xA6\xE3\x83\xBC\xE3\x82\xB6\xE3\x83\xBC";
// This one also has a space in the middle.
const char* const kChinese = "\xE7\x94\xA8\xE6\x88\xB7 \xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9";

// Each text names both the folder and the file, so the directory part and the last part of the
// path are both tested. The file's name must come back from pick_json_file as the same UTF-8
// bytes.
TEST(NonAnsiPaths, BoardsAreSavedReplacedAndReadUnderCyrillicAndCjkFolders) {
  for (const char* folder : {kCyrillic, kJapanese, kChinese}) {
    TempDir dir;
    const fs::path directory = dir.path() / utf8_path(folder);
    fs::create_directory(directory);
    const std::string file_name = std::string(folder) + ".json";
    const fs::path target = directory / utf8_path(file_name);
    FakePlatform platform;
    // The fake platform answers the save dialog with this path, so save_text_file runs without a
    // window.
    platform.save_choice = DialogChoice{target};
    for (const char* contents : {"{\"v\": 1}", "{\"v\": 2}"}) {  // a new file, then a replaced one
      const auto saved = save_text_file(platform, "b.json", contents);
      ASSERT_TRUE(saved) << folder << ": " << saved.error();
      // Exactly one name after each save: a temporary file left beside the board would show up
      // here.
      EXPECT_EQ(names_in(directory), std::vector<std::string>{file_name}) << folder;
    }
    platform.open_choice = DialogChoice{target};
    const auto picked = pick_json_file(platform);
    ASSERT_TRUE(picked) << folder << ": " << picked.error();
    EXPECT_EQ((*picked)["name"], file_name);
    EXPECT_EQ((*picked)["text"], "{\"v\": 2}");
  }
}

TEST(LongPaths, ABoardPastTheOldPathLimitIsSavedAndRead) {
  // Three folders of 100 characters and a name of 120 Cyrillic letters (240 bytes, under the
  // 255 that Linux file systems take): past Windows' MAX_PATH of 260 characters.
  TempDir dir;
  fs::path directory = dir.path();
  // The folders are made one level at a time, since create_directory does not make missing
  // parents. native_path is needed because the path outgrows MAX_PATH on the way down.
  for (char letter : {'a', 'b', 'c'}) {
    directory /= std::string(100, letter);
    fs::create_directory(native_path(directory));
  }
  std::string name;
  // 116 letters of two bytes each and the 5 bytes of ".json" make 237 bytes, or 121 characters.
  for (int i = 0; i < 116; ++i) name += "\xD0\xB4";
  name += ".json";
  const fs::path target = directory / utf8_path(name);
  // Guards the test's own premise. With separators, the folders add 303 characters and the name
  // 122, so 425 come on top of the temporary directory's path. native() counts UTF-16 units on
  // Windows and bytes on Linux, where the sum is larger still.
  ASSERT_GT(target.native().size(), 400u);
  FakePlatform platform;
  platform.save_choice = DialogChoice{target};
  for (const char* contents : {"{\"v\": 1}", "{\"v\": 2}"}) {
    const auto saved = save_text_file(platform, "b.json", contents);
    ASSERT_TRUE(saved) << saved.error();
  }
  platform.open_choice = DialogChoice{target};
  const auto picked = pick_json_file(platform);
  ASSERT_TRUE(picked) << picked.error();
  EXPECT_EQ((*picked)["name"], name);
  EXPECT_EQ((*picked)["text"], "{\"v\": 2}");
  // MinGW's directory listing, and so remove_all, stops at MAX_PATH: the tree goes a file at a time.
  EXPECT_TRUE(fs::remove(native_path(target)));
  // Goes from the innermost folder outwards and leaves dir.path() itself to TempDir. A folder can
  // be removed only when empty, so this also shows that saving left no temporary file in the tree.
  for (; directory != dir.path(); directory = directory.parent_path()) {
    EXPECT_TRUE(fs::remove(native_path(directory))) << "something was left in " << directory.filename();
  }
}

// The replaced file must keep the old one's read-only state, and the new contents must still get
// in.
TEST(ReplaceFile, AReadOnlyTargetIsReplacedAndStaysReadOnly) {
  TempDir dir;
  const auto target = dir / "board.json";
  test::write_file(target, "previous board");
  // All three write bits are cleared, so the target is read-only for its group and others as well
  // as its owner.
  const auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(target, writable, fs::perm_options::remove);
  // The result is an error code, which is false on success.
  const auto error = replace_file(target, "new board");
  ASSERT_FALSE(error) << error.message();
  EXPECT_EQ(test::read_file(target), "new board");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"board.json"});
  // Windows does not delete a file marked read-only, so the write bit comes back before dir is
  // cleaned up.
  fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
}

// The same names go through both branches: on Windows saving and reading must both refuse them
// with the reason, elsewhere they are plain file names and must come back unchanged.
TEST(ChosenPaths, NamesWindowsWouldChangeOrTakeForDevicesAreRefusedThereAndNothingIsWritten) {
  // windows_problem is the end of the message, after the part that says whether saving or reading
  // failed. Only the Windows branch uses it.
  struct Case {
    const char* name;
    const char* windows_problem;
  };
  const Case cases[] = {
      {"board.json.", "Windows would drop the dot at the end of \"board.json.\" and use another file"},
      {"board.json ", "Windows would drop the space at the end of \"board.json \" and use another file"},
      {"CON", "\"CON\" names a device on Windows, not a file"},
      {"nul.json", "\"nul.json\" names a device on Windows, not a file"},
      {"COM1", "\"COM1\" names a device on Windows, not a file"},
      {"board.json:stream",
       "a colon in \"board.json:stream\" would name a hidden data stream of a file on Windows, not a file of "
       "its own"},
  };
  for (const auto& c : cases) {
    // A fresh directory for each case, so the listing shows only what this name caused.
    TempDir dir;
    FakePlatform platform;
    platform.save_choice = DialogChoice{dir / c.name};
    platform.open_choice = DialogChoice{dir / c.name};
    const auto saved = save_text_file(platform, "b.json", "{}");
#ifdef _WIN32
    ASSERT_FALSE(saved) << c.name;
    EXPECT_EQ(saved.error(), std::string("Tambry could not save that board: ") + c.windows_problem);
    EXPECT_TRUE(names_in(dir.path()).empty()) << c.name;
    // Nothing was saved, so the file does not exist, yet the error must speak of the name: the
    // name is judged before a missing file is reported.
    const auto picked = pick_json_file(platform);
    ASSERT_FALSE(picked) << c.name;
    EXPECT_EQ(picked.error(), std::string("Tambry could not read that JSON file: ") + c.windows_problem);
#else
    // Ordinary names here, saved and read as they are.
    ASSERT_TRUE(saved) << c.name << ": " << saved.error();
    // The listing must hold the exact name, with its final dot, space or colon.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{c.name});
    const auto picked = pick_json_file(platform);
    ASSERT_TRUE(picked) << c.name << ": " << picked.error();
    EXPECT_EQ((*picked)["name"], c.name);
#endif
  }
}

#ifdef _WIN32
TEST(NativePath, CompletePathsTakeTheExtendedFormThatHasNoLengthLimit) {
  // Windows takes an extended path literally, so native_path must first do what Windows would
  // otherwise do: resolve "..", as in C:\boards\..\b.json, which becomes \\?\C:\b.json, and turn
  // slashes into backslashes. A network path gets the UNC form, a path already extended gets no
  // second prefix, and a relative path stays as it is because the extended form needs a complete
  // one.
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"C:\\boards\\..\\b.json", L"\\\\?\\C:\\b.json"},
      {L"C:/boards/b.json", L"\\\\?\\C:\\boards\\b.json"},
      {L"\\\\server\\share\\b.json", L"\\\\?\\UNC\\server\\share\\b.json"},
      {L"\\\\?\\C:\\b.json", L"\\\\?\\C:\\b.json"},
      {L"boards\\b.json", L"boards\\b.json"},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(native_path(given).native(), expected);
  }
}
#endif

// Follows one installer file from creation to removal, and checks on the way which older copies in
// the same directory are cleared.
TEST(InstallerFile, IsMadeWrittenAndRemovedUnderACyrillicTemporaryDirectory) {
  TempDir dir;
  const fs::path temporary = dir.path() / utf8_path(kCyrillic);
  fs::create_directory(temporary);
  // Has to be in place before create_installer_file is called, which would otherwise work in the
  // real temporary directory.
  test::TemporaryDirectoryOverride override(temporary);
  // A copy an earlier update could not remove, and one that may be another download in progress.
  const auto stale = temporary / "tambry-update-0123.msi";
  const auto recent = temporary / "tambry-update-4567.msi";
  test::write_file(stale, "old installer");
  test::write_file(recent, "downloading");
  // Only the age differs between the two copies: 25 hours counts as abandoned, while the file
  // written just now must be left alone.
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(25));

  const auto file = create_installer_file("msi");
  ASSERT_TRUE(file) << file.error();
  // Compares the directories themselves and not their spelling, as one directory can be reached by
  // differently written paths.
  EXPECT_TRUE(fs::equivalent(file->parent_path(), temporary));
  EXPECT_EQ(file->extension(), ".msi");
  std::FILE* out = open_for_writing(*file);
  ASSERT_NE(out, nullptr);
  EXPECT_GE(std::fputs("installer", out), 0);
  // Closing flushes the text, so the read below sees it, and on Windows an open file could also
  // stand in the way of the removal.
  EXPECT_EQ(std::fclose(out), 0);
  EXPECT_EQ(test::read_file(*file), "installer");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(recent));
  fs::remove(*file);
  // The recent copy alone remains: the stale one was cleared and the new file is removed by the
  // test.
  EXPECT_EQ(names_in(temporary), std::vector<std::string>{"tambry-update-4567.msi"});
}

}  // namespace
}  // namespace tambry
