/*
 * Runs a table of paths through the check that decides whether Windows would use a file under
 * exactly the name given. The check works on the text alone, so the paths need not exist and the
 * test can run on any system. An accepted path yields no value, a refused one yields the sentence
 * that explains why.
 */
#include <gtest/gtest.h>

#include "chosen_path.hpp"

namespace tambry {
namespace {

TEST(WindowsPath, NamesExactlyOneOrdinaryFileOrSaysWhyNot) {
  struct Case {
    const char* path;
    const char* problem;  // nullptr: a file Windows reads and writes under exactly that name
  };
  const char* kNotComplete = "that is not a complete path";
  const char* kDevicePath = "that is a device path, not a file";
  // Drive and network paths pass with either kind of slash, and so do "." and ".." as whole
  // components, whereas "..." ends in a dot that would be dropped. Folders are checked like the
  // file name, as "boards." and "NUL" show. A device name counts in any letter case and with
  // extensions: "AUX .json" is refused because the part before the dot, without its space, is AUX.
  // COM10 and COM0 are ordinary names.
  const Case cases[] = {
      {"C:\\Users\\\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0\\board.json", nullptr},
      {"c:/boards/b.json", nullptr},
      {"\\\\server\\share\\boards\\b.json", nullptr},
      {"//server/share/b.json", nullptr},
      {"\\\\?\\C:\\boards\\b.json", nullptr},
      {"\\\\?\\UNC\\server\\share\\b.json", nullptr},
      {"C:\\boards\\.\\..\\b.json", nullptr},
      {"C:\\boards\\CONSOLE.json", nullptr},  // only the exact device names are devices
      {"C:\\boards\\COM10", nullptr},
      {"C:\\boards\\COM0", nullptr},
      {"C:\\boards\\.hidden", nullptr},
      {"C:\\boards.d\\b", nullptr},
      {"C:\\boards\\b.json.", "Windows would drop the dot at the end of \"b.json.\" and use another file"},
      {"C:\\boards\\b.json ", "Windows would drop the space at the end of \"b.json \" and use another file"},
      {"C:\\boards.\\b.json", "Windows would drop the dot at the end of \"boards.\" and use another file"},
      {"C:\\boards\\...", "Windows would drop the dot at the end of \"...\" and use another file"},
      {"C:\\boards\\CON", "\"CON\" names a device on Windows, not a file"},
      {"C:\\boards\\nul.json", "\"nul.json\" names a device on Windows, not a file"},
      {"C:\\boards\\Com1", "\"Com1\" names a device on Windows, not a file"},
      {"C:\\boards\\lpt9.tar.gz", "\"lpt9.tar.gz\" names a device on Windows, not a file"},
      {"C:\\boards\\AUX .json", "\"AUX .json\" names a device on Windows, not a file"},
      {"C:\\boards\\COM\xC2\xB9", "\"COM\xC2\xB9\" names a device on Windows, not a file"},
      {"C:\\boards\\conout$", "\"conout$\" names a device on Windows, not a file"},
      {"C:\\NUL\\b.json", "\"NUL\" names a device on Windows, not a file"},
      {"C:\\boards\\b.json:stream",
       "a colon in \"b.json:stream\" would name a hidden data stream of a file on Windows, not a file of its "
       "own"},
      {"C:\\boards\\b.json::$DATA",
       "a colon in \"b.json::$DATA\" would name a hidden data stream of a file on Windows, not a file of its "
       "own"},
      {"C:\\boards\\a|b.json", "Windows file names cannot hold the character \"|\""},
      {"C:\\boards\\what?.json", "Windows file names cannot hold the character \"?\""},
      {"C:\\boards\\a\tb.json", "Windows file names cannot hold control characters"},
      {"\\\\.\\COM1", kDevicePath},
      {"\\\\.\\C:\\boards\\b.json", kDevicePath},
      {"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\b.json", kDevicePath},
      {"\\\\server", "a network path needs a server and a shared folder"},
      {"\\\\\\share\\b.json", "a network path needs a server and a shared folder"},
      {"board.json", kNotComplete},
      {"C:board.json", kNotComplete},
      {"\\boards\\board.json", kNotComplete},
      {"", kNotComplete},
  };
  for (const auto& c : cases) {
    const auto problem = windows_path_problem(c.path);
    // Asserted before the comparison because the text can only be read when there is a problem.
    if (c.problem) {
      ASSERT_TRUE(problem) << c.path;
      EXPECT_EQ(*problem, c.problem) << c.path;
    } else {
      // The streamed text is evaluated only when the expectation fails, so the optional is
      // dereferenced only when it holds a value.
      EXPECT_FALSE(problem) << c.path << ": " << *problem;
    }
  }
}

}  // namespace
}  // namespace tambry
