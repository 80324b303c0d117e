// minisign signature checking with libsodium's Ed25519: key id first, then the signature over
// the file (legacy "Ed") or over its BLAKE2b-512 digest (prehashed "ED"), then the global
// signature over the signature and the trusted comment. Parsing is strict: exact decoded
// lengths, one message per way to fail.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "result.hpp"

namespace tambry {

struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

// From the text of a public key file (an untrusted-comment line, then the Base64 key line), or
// from its Base64 encoding as kept in the settings.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);
Result<MinisignPublicKey> parse_minisign_public_key_setting(std::string_view base64_of_file);

// Checks `data` against the text of a signature file; yields the verified trusted comment.
Result<std::string> verify_minisign(std::string_view data, std::string_view signature_file,
                                    const MinisignPublicKey& key);

// The same for a file, read in pieces for a prehashed signature (a legacy one needs the whole
// file in memory, so it is refused above `legacy_limit` bytes).
Result<std::string> verify_minisign_file(const std::filesystem::path& path, std::string_view signature_file,
                                         const MinisignPublicKey& key, std::uint64_t legacy_limit);

// Standard Base64 (with padding, surrounding white space ignored); nullopt-like failure on anything else.
Result<std::string> decode_base64(std::string_view text);

}  // namespace tambry
