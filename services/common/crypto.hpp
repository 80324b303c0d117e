// Hashes, random tokens, base64url, HS256 JSON Web Tokens and password hashing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tambry::crypto {

std::string random_bytes(std::size_t n);
// n random bytes as base64url without padding.
std::string random_token(std::size_t n);
std::string uuid_v4();
std::string sha256_hex(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);
bool equal_constant_time(std::string_view a, std::string_view b);

std::string base64url_encode(std::string_view data);
std::optional<std::string> base64url_decode(std::string_view text);

// HS256 tokens. verify() refuses any other algorithm, a bad signature, malformed parts, an `exp`
// that is missing or not after `now`, and an `nbf` or `iat` after `now`.
std::string jwt_sign(const nlohmann::json& claims, std::string_view secret);

struct JwtResult {
  std::optional<nlohmann::json> claims;
  std::string error;  // set when claims is empty: "malformed", "bad signature", "expired"
};
JwtResult jwt_verify(std::string_view token, std::string_view secret, std::int64_t now);

// Argon2id through libsodium, at its interactive cost: the encoded string carries its own salt and
// parameters.
std::string password_hash(std::string_view password);
bool password_verify(std::string_view encoded, std::string_view password);

std::int64_t unix_now();

}  // namespace tambry::crypto
