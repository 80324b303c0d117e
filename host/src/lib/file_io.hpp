// Whole files for the command bodies and the updater: mostly through the standard library
// streams, and through file descriptors where the streams cannot say what kind of file they
// opened. The streams do not say why they failed; the C runtime beneath them records the reason
// in errno, on POSIX systems and on Windows alike, so that is where the reason is read from.
// Every path reaches Windows through its wide-character form, never through the ANSI code page,
// which cannot spell most names (a user name in Cyrillic in the temporary directory's path, say).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace tambry {

// The path to hand to the system. On Windows a complete path becomes its extended form
// ("\\?\C:\..." or "\\?\UNC\server\share\..."), which is not held to MAX_PATH's 260
// characters; elsewhere, and for a relative path, it is the path itself.
std::filesystem::path native_path(const std::filesystem::path& path);

// The path's text in UTF-8; empty when it is not Unicode (a Windows name holding half of a
// UTF-16 pair, say). On POSIX systems the bytes as they are, which need not be UTF-8.
std::string utf8_text(const std::filesystem::path& path);

// Opens the file for writing in binary, created or truncated; nullptr with errno set on failure.
std::FILE* open_for_writing(const std::filesystem::path& path);

// A file opened for reading whose kind and size come from the opened descriptor, so that they
// describe what will be read even when the path was swapped after an earlier check. Opening
// never waits, not even on a FIFO that has no writer or on a device that is not ready.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  std::error_code open(const std::filesystem::path& path);
  bool is_regular() const { return regular_; }
  std::uint64_t size() const { return size_; }
  // Reads from the start to the end into `text`; fails with std::errc::file_too_large as soon as
  // it holds more than `limit` bytes. Only a regular file is sure not to keep a read waiting.
  std::error_code read_all(std::uint64_t limit, std::string& text);

 private:
  int descriptor_ = -1;
  bool regular_ = false;
  std::uint64_t size_ = 0;
};

// Reads the whole file into `text`. Fails with std::errc::file_too_large as soon as it holds
// more than `limit` bytes, so a file that grows while it is read is still held to the limit.
std::error_code read_whole_file(const std::filesystem::path& path, std::uint64_t limit, std::string& text);

// Creates or truncates the file and writes `bytes` to it.
std::error_code write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// Replaces the file whole or not at all: writes a temporary file beside it, flushes it to the
// disk, then renames it over the target. A failed write leaves the previous file as it was. The
// replacement keeps the previous file's mode (on Windows its read-only, hidden and system
// attributes: a read-only target is replaced and stays read-only, as it does on POSIX systems),
// and at no moment is its content readable by anyone the finished file would not let read it.
// `before_content`, a seam for tests, is called with the temporary file's path once the file
// exists and before any of `bytes` is written to it.
std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes,
                             const std::function<void(const std::filesystem::path&)>& before_content = {});

}  // namespace tambry
