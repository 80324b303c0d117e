// The release manifest at the update endpoint, and the choice of the entry for this machine.
// Keys name a target ("linux-x86_64", "windows-x86_64"), optionally with the installer kind
// appended ("windows-x86_64-nsis", "windows-x86_64-msi"); a kind-specific entry wins.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"
#include "semver.hpp"

namespace tambry {

struct PlatformEntry {
  std::string url;
  std::string signature;  // Base64 of the minisign signature file
};

struct Manifest {
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, PlatformEntry> platforms;
};

struct UpdateTarget {
  std::string name;                          // "linux-x86_64"
  std::vector<std::string> installer_kinds;  // preferred first; empty where there is no choice
};

// The target of the machine this was built for.
UpdateTarget this_machine_target();

Result<Manifest> parse_manifest(std::string_view json_text);

struct PickedEntry {
  PlatformEntry entry;
  std::string installer_kind;  // empty when the plain target key matched
};

Result<PickedEntry> pick_platform(const Manifest& manifest, const UpdateTarget& target);

}  // namespace tambry
