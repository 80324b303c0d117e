// Whole files through the standard library streams, for the command bodies and the updater.
// The streams do not say why they failed; the C runtime beneath them records the reason in
// errno, on POSIX systems and on Windows alike, so that is where the reason is read from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace tambry {

// Reads the whole file into `text`. Fails with std::errc::file_too_large as soon as it holds
// more than `limit` bytes, so a file that grows while it is read is still held to the limit.
std::error_code read_whole_file(const std::filesystem::path& path, std::uint64_t limit, std::string& text);

// Creates or truncates the file and writes `bytes` to it.
std::error_code write_whole_file(const std::filesystem::path& path, std::string_view bytes);

// Replaces the file whole or not at all: writes a temporary file beside it, flushes it to the
// disk, then renames it over the target. A failed write leaves the previous file as it was.
std::error_code replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace tambry
