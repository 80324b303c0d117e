#include "file_io.hpp"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#define TAMBRY_FLUSH_TO_DISK(fd) _commit(fd)
#define TAMBRY_FILENO(file) _fileno(file)
#else
#include <unistd.h>
#define TAMBRY_FLUSH_TO_DISK(fd) fsync(fd)
#define TAMBRY_FILENO(file) fileno(file)
#endif

namespace tambry {
namespace {

// Called right after a stream failed; errno was cleared before the stream was used.
std::error_code stream_error() {
  return errno != 0 ? std::error_code(errno, std::generic_category()) : make_error_code(std::errc::io_error);
}

std::error_code last_error() {
  return std::error_code(errno, std::generic_category());
}

}  // namespace

InputFile::~InputFile() {
#ifdef _WIN32
  if (descriptor_ >= 0) _close(descriptor_);
#else
  if (descriptor_ >= 0) ::close(descriptor_);
#endif
}

std::error_code InputFile::open(const std::filesystem::path& path) {
#ifdef _WIN32
  // Windows has no FIFOs in the file system; a device is told apart by _fstat64 below.
  descriptor_ = _wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (descriptor_ < 0) return last_error();
  struct _stat64 info;
  if (_fstat64(descriptor_, &info) != 0) return last_error();
  regular_ = (info.st_mode & _S_IFMT) == _S_IFREG;
#else
  // Non-blocking, or opening a FIFO would wait for a writer that may never come. The flag makes
  // no difference to reads of a regular file, the only kind that is read.
  do {
    descriptor_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (descriptor_ < 0 && errno == EINTR);
  if (descriptor_ < 0) return last_error();
  struct stat info;
  if (::fstat(descriptor_, &info) != 0) return last_error();
  regular_ = S_ISREG(info.st_mode);
#endif
  size_ = regular_ && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  return {};
}

std::error_code InputFile::read_all(std::uint64_t limit, std::string& text) {
  char buffer[65536];
  for (;;) {
#ifdef _WIN32
    const int got = _read(descriptor_, buffer, sizeof buffer);
#else
    const ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
#endif
    if (got < 0) return last_error();
    if (got == 0) return {};
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > limit) return make_error_code(std::errc::file_too_large);
  }
}

std::error_code read_whole_file(const std::filesystem::path& path, std::uint64_t limit, std::string& text) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return stream_error();
  char buffer[65536];
  while (in) {
    errno = 0;
    in.read(buffer, sizeof buffer);
    if (in.bad()) return stream_error();
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (text.size() > limit) return make_error_code(std::errc::file_too_large);
  }
  return {};
}

std::error_code write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return stream_error();
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return stream_error();
  return {};
}

std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code error;
  // A link is followed, so that the file it names is replaced and the link stays.
  std::filesystem::path target = path;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
    target = std::filesystem::canonical(path, error);
    if (error) return error;
  }
  error.clear();
  std::random_device random;
  const auto temporary = target.parent_path() /
                         ("." + target.filename().string() + ".tambry-" + std::to_string(random()) + ".tmp");
  errno = 0;
  std::FILE* file = std::fopen(temporary.string().c_str(), "wbx");
  if (!file) return stream_error();
  errno = 0;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0 &&
                 TAMBRY_FLUSH_TO_DISK(TAMBRY_FILENO(file)) == 0;
  if (!written) error = stream_error();
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = stream_error();
  }
  if (written) {
    // The replacement keeps the permissions the user gave the previous file.
    const auto previous = std::filesystem::status(target, error);
    if (!error && std::filesystem::exists(previous)) {
      std::filesystem::permissions(temporary, previous.permissions(), error);
    }
    error.clear();
    std::filesystem::rename(temporary, target, error);
    if (!error) return {};
  }
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  return error;
}

}  // namespace tambry
