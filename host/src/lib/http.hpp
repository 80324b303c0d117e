// The update client's HTTP: GET over HTTPS through libcurl, calling back for every chunk. Plain
// HTTP is accepted only for loopback addresses and only when the test-only setting allows it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"

namespace tambry {

// Refuses anything but an HTTPS address (or loopback HTTP when allowed).
Status check_update_address(std::string_view address, bool allow_loopback_http);

// A transfer that stays below this speed for this long is given up: otherwise a server that sends
// a byte now and then would hold the one update slot for good. Far below any working connection,
// and long enough to ride out a passing stall.
inline constexpr long kLowSpeedBytesPerSecond = 1024;
inline constexpr long kLowSpeedSeconds = 30;

struct LowSpeedLimit {
  long bytes_per_second = kLowSpeedBytesPerSecond;
  long seconds = kLowSpeedSeconds;
};

// Called for every chunk: its length and the total from Content-Length, when the server sent one.
using ChunkCallback = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;

Result<std::string> http_get(const std::string& address, bool allow_loopback_http,
                             const LowSpeedLimit& low_speed, const ChunkCallback& on_chunk = nullptr);

// Streams the body into the file at `path` (created or truncated) as it arrives, never holding
// it in memory. A body over `limit` bytes, announced or received, ends the transfer with
// `too_large` as the error text.
Status http_download(const std::string& address, bool allow_loopback_http, const LowSpeedLimit& low_speed,
                     const std::filesystem::path& path, std::uint64_t limit, const std::string& too_large,
                     const ChunkCallback& on_chunk);

}  // namespace tambry
