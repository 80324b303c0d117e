// Semantic versions (semver.org 2.0.0): parsing and precedence, used to decide whether the
// release manifest offers anything newer than the running version.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tambry {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers after '-'
  std::string build;                    // after '+'; ignored by precedence

  std::string text() const;
};

std::optional<Version> parse_version(std::string_view text);

// Precedence order; build metadata does not count.
std::strong_ordering compare_versions(const Version& a, const Version& b);

}  // namespace tambry
