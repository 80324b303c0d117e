// Writing whole buffers to file descriptors, retrying short and interrupted writes.
#pragma once

#include <string_view>

namespace tambry {

// 0 when every byte was written, else the errno of the failed write.
int write_all(int fd, std::string_view bytes);

}  // namespace tambry
