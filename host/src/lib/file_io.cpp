#include "file_io.hpp"

#include <cerrno>
#include <fstream>

namespace tambry {
namespace {

// Called right after a stream failed; errno was cleared before the stream was used.
std::error_code stream_error() {
  return errno != 0 ? std::error_code(errno, std::generic_category()) : make_error_code(std::errc::io_error);
}

}  // namespace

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

}  // namespace tambry
