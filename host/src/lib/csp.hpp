// The content security policy sent with the page document. connect-src names exactly the
// cloud project's host (HTTPS and its WebSocket twin) and the intake service's host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tambry {

std::string content_security_policy(std::string_view cloud_url, std::string_view worker_url,
                                    const std::vector<std::string>& injected_script_hashes);

// "'sha256-…'" source for a script the shell injects itself.
std::string script_hash_source(std::string_view script);

}  // namespace tambry
