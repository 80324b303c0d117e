/*
 * Wraps OpenSSL and libsodium behind functions that take and return plain strings, which may hold
 * raw bytes. Tokens and UUIDs draw on random_bytes, which throws rather than return bytes that are
 * not random. jwt_sign and jwt_verify share the base64url and HMAC functions, and both compute the
 * signature over the encoded text, not over the parsed JSON. The password functions initialise
 * libsodium themselves, so callers need no setup call.
 */
#include "crypto.hpp"

#include <chrono>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sodium.h>

#include "json_input.hpp"

namespace tambry::crypto {

namespace {

const char* kHex = "0123456789abcdef";

std::string to_hex(const unsigned char* data, std::size_t n) {
  std::string out;
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(kHex[data[i] >> 4]);
    out.push_back(kHex[data[i] & 15]);
  }
  return out;
}

// The static is initialised once, even when several threads arrive together. A failure is
// remembered, so later calls throw as well. sodium_init returns 1 when the library was already
// initialised, hence the test for >= 0.
void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium failed to initialise");
}

}  // namespace

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
    throw std::runtime_error("no randomness available");
  return out;
}

// n counts random bytes, not characters: 32 bytes become 43 characters.
std::string random_token(std::size_t n) {
  return base64url_encode(random_bytes(n));
}

std::string uuid_v4() {
  std::string b = random_bytes(16);
  // The high half of byte 6 becomes the version, 4, and the top two bits of byte 8 the variant,
  // binary 10. The other 122 bits stay random.
  b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
  std::string hex = to_hex(reinterpret_cast<const unsigned char*>(b.data()), 16);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

std::string sha256_hex(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return to_hex(digest, sizeof digest);
}

// Returns the 32 raw bytes, unlike sha256_hex, so the result can contain NUL and must be encoded
// before it goes into text.
std::string hmac_sha256(std::string_view key, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest, &len);
  return std::string(reinterpret_cast<char*>(digest), len);
}

// CRYPTO_memcmp needs equal sizes, so different lengths return at once; only the contents are
// compared in constant time.
bool equal_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string base64url_encode(std::string_view data) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // char may be signed: without the cast, a byte above 0x7f would be sign-extended and spoil the
  // other bits of v.
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(data[k]); };
  // Three bytes make 24 bits, read as four 6-bit indexes: "Man" becomes "TWFu".
  for (; i + 2 < data.size(); i += 3) {
    unsigned v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], alphabet[v & 63]};
  }
  // One byte left over gives two characters and two give three, with the unused low bits zero and
  // no padding: "M" becomes "TQ".
  if (data.size() - i == 1) {
    unsigned v = byte(i) << 16;
    out += {alphabet[v >> 18], alphabet[(v >> 12) & 63]};
  } else if (data.size() - i == 2) {
    unsigned v = (byte(i) << 16) | (byte(i + 1) << 8);
    out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63]};
  }
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
  };
  // A single character left over carries six bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = value(c);
    if (v < 0) return std::nullopt;
    // Bits already written out stay in acc and fall off the top; only the lowest `bits` bits still
    // count. For "TQ", acc is 1232 after 12 bits: 1232 >> 4 is 77, "M", and the four bits left are
    // zero. "TR" leaves 1 and is refused.
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  // Leftover bits must be zero, so each token has exactly one encoding.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

std::string jwt_sign(const nlohmann::json& claims, std::string_view secret) {
  // dump() throws if a string in the claims is not valid UTF-8.
  std::string signing_input =
      base64url_encode(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url_encode(claims.dump());
  return signing_input + "." + base64url_encode(hmac_sha256(secret, signing_input));
}

JwtResult jwt_verify(std::string_view token, std::string_view secret, std::int64_t now) {
  JwtResult r;
  // The default for the early returns below; later checks replace it with something more specific.
  r.error = "malformed";
  if (token.size() > 16 * 1024) return r;
  auto d1 = token.find('.');
  if (d1 == std::string_view::npos) return r;
  auto d2 = token.find('.', d1 + 1);
  if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos) return r;
  auto header_text = base64url_decode(token.substr(0, d1));
  auto payload_text = base64url_decode(token.substr(d1 + 1, d2 - d1 - 1));
  auto signature = base64url_decode(token.substr(d2 + 1));
  if (!header_text || !payload_text || !signature) return r;
  auto header = parse_json(*header_text);
  // The algorithm is fixed here, not chosen by the token. A header that is not valid JSON also
  // ends here, since parse_json then returns a value that is not an object.
  if (!header.is_object() || !header.contains("alg") || header["alg"] != "HS256") {
    r.error = "unsupported algorithm";
    return r;
  }
  // The signature covers the text as received, up to the second dot. The claims are parsed only
  // after it matches.
  if (!equal_constant_time(*signature, hmac_sha256(secret, token.substr(0, d2)))) {
    r.error = "bad signature";
    return r;
  }
  auto claims = parse_json(*payload_text);
  if (!claims.is_object()) return r;
  if (!claims.contains("exp") || !claims["exp"].is_number()) {
    r.error = "missing exp";
    return r;
  }
  // A token expires at exp itself: with exp 100 it passes at 99 and fails at 100.
  if (claims["exp"].get<double>() <= static_cast<double>(now)) {
    r.error = "expired";
    return r;
  }
  // A token that is not valid yet, or says it was issued in the future, is refused: the service
  // signs with its own clock, so such a token was made elsewhere or for later use.
  for (const char* claim : {"nbf", "iat"}) {
    if (!claims.contains(claim)) continue;
    if (!claims[claim].is_number() || claims[claim].get<double>() > static_cast<double>(now)) {
      r.error = std::string("not valid yet (") + claim + ")";
      return r;
    }
  }
  // claims is set only here, after every check has passed.
  r.claims = std::move(claims);
  r.error.clear();
  return r;
}

// Each call uses a new salt, so hashing the same password twice gives different strings; compare
// with password_verify.
std::string password_hash(std::string_view password) {
  ensure_sodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  return out;
}

bool password_verify(std::string_view encoded, std::string_view password) {
  ensure_sodium();
  std::string z(encoded);  // needs a terminated string
  // The cost is read from the encoded string, so hashes made with other limits still verify.
  return crypto_pwhash_str_verify(z.c_str(), password.data(), password.size()) == 0;
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace tambry::crypto
