// The command bodies' cases that only POSIX systems have: FIFOs, sockets and devices in the file
// system, file modes under a umask, a file size limit and names that are not Unicode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <sstream>

#include "commands.hpp"
#include "file_io.hpp"
#include "support.hpp"

namespace tambry {
namespace {

using test::FakePlatform;
using test::TempDir;

class PickPosixFile : public ::testing::Test {
 protected:
  TempDir dir;
  FakePlatform platform;
};

TEST_F(PickPosixFile, RefusesWhatIsNotARegularFileWithoutWaitingOnIt) {
  // Opening a FIFO for reading waits for a writer; reading a device or a socket may never end.
  const auto fifo = dir / "pipe.json";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto socket_path = dir / "socket.json";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);

  for (const std::filesystem::path& path : {fifo, socket_path, std::filesystem::path("/dev/zero")}) {
    platform.open_choice = DialogChoice{path};
    auto picking = std::async(std::launch::async, [this] { return pick_json_file(platform); });
    if (picking.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << path << ": the pick waited on the file";
      // A writer that comes and goes lets a reader stuck on the FIFO go on, so the test can end.
      ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    }
    const auto picked = picking.get();
    ASSERT_FALSE(picked) << path;
    EXPECT_EQ(picked.error(), "Tambry could not read that JSON file: it is not a regular file") << path;
  }
  ::close(listener);
}

TEST_F(PickPosixFile, ANameThatIsNotUnicodeBecomesTambryJson) {
  test::write_file(dir / "b\xFF.json", "{}");
  platform.open_choice = DialogChoice{dir / "b\xFF.json"};
  const auto odd = pick_json_file(platform);
  ASSERT_TRUE(odd) << odd.error();
  EXPECT_EQ((*odd)["name"], "Tambry.json");
  EXPECT_EQ((*odd)["text"], "{}");
}

TEST(SaveTextFile, AFailedWriteLeavesThePreviousFileWholeAndNoTemporaryFileBehind) {
  TempDir dir;
  FakePlatform platform;
  const auto target = dir / "board.json";
  test::write_file(target, "previous board");
  platform.save_choice = DialogChoice{target};
  // A file size limit stands for a full disk: the write fails part way through.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto failed = save_text_file(platform, "board.json", std::string(100000, 'n'));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Tambry could not save that board: File too large");
  EXPECT_EQ(test::read_file(target), "previous board");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"board.json"});
}

TEST(ReplaceFile, TheContentIsNeverOpenToMoreThanTheFinalFileIs) {
  struct Case {
    mode_t umask;
    std::optional<mode_t> previous;  // the target's mode, when there is one
    mode_t final_mode;
  };
  const Case cases[] = {
      {022, 0600, 0600},         {022, 0640, 0640},
      {022, 0444, 0444},         {077, 0640, 0640},          // the user's choice wins over the umask
      {022, std::nullopt, 0644}, {077, std::nullopt, 0600},  // a new file follows the umask
  };
  for (const auto& c : cases) {
    std::ostringstream label;
    label << std::oct << "umask " << c.umask << ", previous ";
    if (c.previous) label << *c.previous;
    TempDir dir;
    const auto target = dir / "board.json";
    if (c.previous) {
      test::write_file(target, "previous board");
      ASSERT_EQ(chmod(target.c_str(), *c.previous), 0);
    }
    const mode_t saved_umask = umask(c.umask);
    std::optional<mode_t> before_content;
    const auto error = replace_file(target, "private board", [&](const std::filesystem::path& temporary) {
      struct stat info {};
      if (stat(temporary.c_str(), &info) == 0) before_content = info.st_mode & 07777;
    });
    umask(saved_umask);
    ASSERT_FALSE(error) << label.str() << ": " << error.message();
    ASSERT_TRUE(before_content) << label.str();
    EXPECT_EQ(*before_content & ~c.final_mode, 0u)
        << label.str() << ": the temporary file was " << std::oct << *before_content;
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.final_mode) << label.str();
    EXPECT_EQ(test::read_file(target), "private board");
  }
}

}  // namespace
}  // namespace tambry
