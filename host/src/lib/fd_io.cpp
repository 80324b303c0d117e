/*
 * Writes a buffer to a descriptor, advancing by what each call accepted until nothing is left.
 */
#include "fd_io.hpp"

#include <unistd.h>

#include <cerrno>

namespace tambry {

int write_all(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
    // An interrupted call wrote nothing, so the same range is tried again.
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    written += static_cast<std::size_t>(put);
  }
  return 0;
}

}  // namespace tambry
