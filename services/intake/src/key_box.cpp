/*
 * Joins owner and key into one plaintext and encrypts it, so that authentication covers the owner
 * too; open undoes seal and hands back the key only after each check has passed. Both rely on the
 * constructor having initialised libsodium and checked the secret's length, which the secretbox
 * calls take for granted.
 */
#include "key_box.hpp"

#include <stdexcept>
#include <vector>

#include <sodium.h>

namespace tambry::intake {

namespace {

constexpr std::size_t kHintLength = 4;

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

KeyBox::KeyBox(std::string secret) : secret_(std::move(secret)) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  if (secret_.size() != crypto_secretbox_KEYBYTES)
    throw std::runtime_error("the key secret must be 32 bytes");
}

std::string KeyBox::seal(std::string_view owner, std::string_view key) const {
  std::string plain = std::string(owner) + '\n' + std::string(key);
  // Laid out as nonce, then MAC and ciphertext: a 50-byte plaintext gives 24 + 16 + 50 = 90 bytes,
  // which is 120 base64 characters.
  std::vector<unsigned char> out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  randombytes_buf(out.data(), crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out.data() + crypto_secretbox_NONCEBYTES, bytes(plain), plain.size(), out.data(),
                        bytes(secret_));
  sodium_memzero(plain.data(), plain.size());
  std::string text(sodium_base64_ENCODED_LEN(out.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), out.data(), out.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

std::optional<std::string> KeyBox::open(std::string_view owner, std::string_view sealed) const {
  if (sealed.empty()) return std::nullopt;
  std::vector<unsigned char> raw(sealed.size());
  std::size_t len = 0;
  if (sodium_base642bin(raw.data(), raw.size(), sealed.data(), sealed.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::nullopt;
  // Cannot wrap below zero, because anything shorter than nonce plus MAC was refused above.
  std::string plain(len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 raw.data() + crypto_secretbox_NONCEBYTES, len - crypto_secretbox_NONCEBYTES,
                                 raw.data(), bytes(secret_)) != 0)
    return std::nullopt;
  // The newline is part of the match, so owner "u1" cannot open a value sealed for "u12".
  std::string prefix = std::string(owner) + '\n';
  if (plain.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return plain.substr(prefix.size());
}

// A key of four characters or fewer gives an empty hint, since its last four would be the whole
// key.
std::string key_hint(std::string_view key) {
  return std::string(key.size() > kHintLength ? key.substr(key.size() - kHintLength) : std::string_view{});
}

}  // namespace tambry::intake
