#include "file_io.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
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

// The few descriptor calls the replacement makes, on each system.
#ifdef _WIN32
using FileMode = int;
int create_new_file(const std::filesystem::path& path, FileMode) {
  return _wopen(native_path(path).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
}
long write_some(int fd, const char* data, std::size_t size) {
  return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int flush_to_disk(int fd) {
  return _commit(fd);
}
// Windows files have no modes for content to be exposed through.
void set_mode(int, FileMode) {}
int close_file(int fd) {
  return _close(fd);
}
#else
using FileMode = mode_t;
int create_new_file(const std::filesystem::path& path, FileMode mode) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
}
long write_some(int fd, const char* data, std::size_t size) {
  return ::write(fd, data, size);
}
int flush_to_disk(int fd) {
  return ::fsync(fd);
}
// A mode that cannot be set (a file of another owner, say) leaves the narrower one it was made with.
void set_mode(int fd, FileMode mode) {
  (void)::fchmod(fd, mode);
}
int close_file(int fd) {
  return ::close(fd);
}
#endif

// The mode the target ends with and the one the temporary file is made with: an existing target's
// own mode for both, so the content is never readable by more people than the target lets read
// it. A new file ends with the mode any new file gets under the umask, but while the content goes
// in it is its owner's alone, in case the save fails and the file never becomes the target.
struct ReplacementModes {
  FileMode creation;
  FileMode final;
};

#ifdef _WIN32
ReplacementModes replacement_modes(const std::filesystem::path&) {
  return {0, 0};
}
#else
// Read from the process's status: umask() cannot be asked without setting it, for every thread at
// once. Without /proc, a new file stays its owner's alone.
FileMode new_file_mode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    errno = 0;
    char* end = nullptr;
    const unsigned long mask = std::strtoul(line.c_str() + 6, &end, 8);
    if (errno == 0 && end != line.c_str() + 6) return static_cast<FileMode>(0666 & ~mask);
  }
  return 0600;
}

ReplacementModes replacement_modes(const std::filesystem::path& target) {
  struct stat previous;
  if (::stat(target.c_str(), &previous) == 0) {
    const FileMode mode = previous.st_mode & 07777;
    return {static_cast<FileMode>(mode & 0777), mode};
  }
  return {0600, new_file_mode()};
}
#endif

// A new file beside the target under a short random name, so that it fits wherever the target's
// name does, however long that is.
int create_temporary_file(const std::filesystem::path& directory, FileMode mode,
                          std::filesystem::path& temporary) {
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = ".tambry-";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % kLetters.size()];
    temporary = directory / name;
    const int fd = create_new_file(temporary, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

#ifdef _WIN32
// In the portable form where there is one, so that a reason reads the same on every system.
std::error_code windows_error(DWORD code) {
  const std::error_code error(static_cast<int>(code), std::system_category());
  const auto condition = error.default_error_condition();
  if (condition.category() == std::generic_category()) return {condition.value(), std::generic_category()};
  return error;
}

constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// MoveFileExW does not replace a read-only file, so the attribute is lifted for the move and
// put back: on the new file, or on the old one when the move fails. Write-through: the call
// returns once the rename is on the disk, as the flushed content already is.
std::error_code move_over(const std::filesystem::path& temporary, const std::filesystem::path& target) {
  const auto from = native_path(temporary);
  const auto to = native_path(target);
  const DWORD previous = GetFileAttributesW(to.c_str());
  const DWORD kept = previous == INVALID_FILE_ATTRIBUTES ? 0 : previous & kKeptAttributes;
  if (kept & FILE_ATTRIBUTE_READONLY) {
    const DWORD writable = previous & ~FILE_ATTRIBUTE_READONLY;
    SetFileAttributesW(to.c_str(), writable ? writable : FILE_ATTRIBUTE_NORMAL);
  }
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = GetLastError();
    if (kept & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(to.c_str(), previous);
    return windows_error(code);
  }
  const DWORD now = GetFileAttributesW(to.c_str());
  if (kept && now != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(to.c_str(), now | kept);
  return {};
}
#else
std::error_code move_over(const std::filesystem::path& temporary, const std::filesystem::path& target) {
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  return error;
}
#endif

std::error_code write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const long written = write_some(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return last_error();
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

std::filesystem::path native_path(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::wstring& text = path.native();
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (text.size() >= 4 && separator(text[0]) && separator(text[1]) && (text[2] == L'?' || text[2] == L'.') &&
      separator(text[3])) {
    return path;  // already a form the system takes as it is
  }
  // The extended form is taken as it is written: no "..", no "/", nothing left to resolve. The
  // share's two leading separators are kept apart, as lexical normalisation would merge them.
  const auto normal = [](const std::filesystem::path& p) {
    return p.lexically_normal().make_preferred().native();
  };
  if (text.size() >= 2 && separator(text[0]) && separator(text[1])) {
    return L"\\\\?\\UNC\\" + normal(text.substr(2));
  }
  if (!path.is_absolute()) return path;
  return L"\\\\?\\" + normal(path);
#else
  return path;
#endif
}

std::string utf8_text(const std::filesystem::path& path) {
  try {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  } catch (const std::exception&) {
    return {};
  }
}

std::FILE* open_for_writing(const std::filesystem::path& path) {
#ifdef _WIN32
  return _wfopen(native_path(path).c_str(), L"wb");
#else
  return std::fopen(path.c_str(), "wb");
#endif
}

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
  descriptor_ = _wopen(native_path(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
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
  std::ifstream in(native_path(path), std::ios::binary);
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
  std::ofstream out(native_path(path), std::ios::binary | std::ios::trunc);
  if (!out) return stream_error();
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return stream_error();
  return {};
}

std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes,
                             const std::function<void(const std::filesystem::path&)>& before_content) {
  std::error_code error;
  // A link is followed, so that the file it names is replaced and the link stays.
  std::filesystem::path target = path;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
    target = std::filesystem::canonical(path, error);
    if (error) return error;
  }
  const ReplacementModes modes = replacement_modes(target);
  std::filesystem::path temporary;
  const int fd = create_temporary_file(target.parent_path(), modes.creation, temporary);
  if (fd < 0) return last_error();
  if (before_content) before_content(temporary);
  error = write_all(fd, bytes);
  if (!error && flush_to_disk(fd) != 0) error = last_error();
  // The umask may have narrowed the mode the file was made with; it ends with the intended one.
  if (!error) set_mode(fd, modes.final);
  if (close_file(fd) != 0 && !error) error = last_error();
  if (!error) {
    error = move_over(temporary, target);
    if (!error) return {};
  }
  std::error_code ignored;
  std::filesystem::remove(native_path(temporary), ignored);
  return error;
}

}  // namespace tambry
