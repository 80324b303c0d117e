/*
 * Makes Ed25519 key pairs and signs and checks interactions through libsodium, with keys and
 * signatures as hex on the outside and raw bytes inside. Operations that take a key decode it and
 * check its length before libsodium sees the pointer. Malformed input comes back as nothing or
 * false, while a libsodium that cannot start throws.
 */
#include "signature.hpp"

#include <stdexcept>

#include <sodium.h>

namespace tambry::discord {

namespace {

void ensure_sodium() {
  // sodium_init gives 0 on a first start and 1 when it was started before, so both count as ready.
  // The static runs it once; after a failure each later call throws too.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("libsodium could not start");
}

const unsigned char* bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// libsodium's 64-byte secret key from either that or the 32-byte seed other tools write.
std::optional<std::string> secret_key(std::string_view private_hex) {
  auto key = from_hex(private_hex);
  if (key && key->size() == crypto_sign_SECRETKEYBYTES) return key;
  if (!key || key->size() != crypto_sign_SEEDBYTES) return std::nullopt;
  // Expanding a seed is deterministic, so the seed and the full key made from it give the same
  // signatures.
  std::string pk(crypto_sign_PUBLICKEYBYTES, '\0'), sk(crypto_sign_SECRETKEYBYTES, '\0');
  crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(pk.data()),
                           reinterpret_cast<unsigned char*>(sk.data()), bytes(*key));
  return sk;
}

}  // namespace

std::string to_hex(std::string_view data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  // Reading bytes as unsigned keeps those from 0x80 up from becoming negative indexes; 0xAF gives
  // "af".
  for (unsigned char c : data) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// Both letter cases are read, and "4f" gives 4 * 16 + 15 = 79. Empty input decodes to an empty
// string rather than nothing, so callers must check the length they need.
std::optional<std::string> from_hex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out(hex.size() / 2, '\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    int high = nibble(hex[2 * i]), low = nibble(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out[i] = static_cast<char>(high * 16 + low);
  }
  return out;
}

KeyPair generate_key_pair() {
  ensure_sodium();
  std::string pk(crypto_sign_PUBLICKEYBYTES, '\0'), sk(crypto_sign_SECRETKEYBYTES, '\0');
  crypto_sign_keypair(reinterpret_cast<unsigned char*>(pk.data()),
                      reinterpret_cast<unsigned char*>(sk.data()));
  return {to_hex(pk), to_hex(sk)};
}

std::optional<std::string> public_key_of(std::string_view private_hex) {
  ensure_sodium();
  auto sk = secret_key(private_hex);
  if (!sk) return std::nullopt;
  std::string pk(crypto_sign_PUBLICKEYBYTES, '\0');
  crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(pk.data()), bytes(*sk));
  return to_hex(pk);
}

std::optional<std::string> sign_interaction(std::string_view private_hex, std::string_view timestamp,
                                            std::string_view body) {
  ensure_sodium();
  auto sk = secret_key(private_hex);
  if (!sk) return std::nullopt;
  std::string message = std::string(timestamp) + std::string(body);
  std::string signature(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, bytes(message),
                       message.size(), bytes(*sk));
  return to_hex(signature);
}

bool verify_interaction(std::string_view public_hex, std::string_view signature_hex,
                        std::string_view timestamp, std::string_view body) {
  ensure_sodium();
  auto pk = from_hex(public_hex);
  auto signature = from_hex(signature_hex);
  // libsodium reads a fixed number of bytes from each pointer, so a shorter string must be turned
  // away before the call.
  if (!pk || pk->size() != crypto_sign_PUBLICKEYBYTES || !signature || signature->size() != crypto_sign_BYTES)
    return false;
  // Joined without a separator, as in signing. The body must be the exact bytes received: JSON
  // that was parsed and written again may differ and fail the check.
  std::string message = std::string(timestamp) + std::string(body);
  return crypto_sign_verify_detached(bytes(*signature), bytes(message), message.size(), bytes(*pk)) == 0;
}

}  // namespace tambry::discord
