// MinisignKey where the minisign tool does not run (the Windows tests under Wine): keys and
// signatures in minisign's formats made with libsodium directly. Elsewhere the tool itself makes
// them (support_posix.cpp), so that the verifier is checked against an implementation not its own.
#include <sodium.h>

#include <stdexcept>

#include "support.hpp"

namespace tambry::test {
namespace {

constexpr std::size_t kKeyIdBytes = 8;

std::string bytes(const unsigned char* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

std::string sign_detached(const std::string& message, const std::string& secret) {
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), reinterpret_cast<const unsigned char*>(secret.data()));
  return bytes(signature, sizeof signature);
}

}  // namespace

// key.pub holds the public key file; key.sec the key id and the raw Ed25519 secret key.
MinisignKey::MinisignKey() {
  if (sodium_init() < 0) throw std::runtime_error("no random source");
  unsigned char key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret[crypto_sign_SECRETKEYBYTES];
  unsigned char id[kKeyIdBytes];
  crypto_sign_keypair(key, secret);
  randombytes_buf(id, sizeof id);
  char id_hex[2 * kKeyIdBytes + 1];
  sodium_bin2hex(id_hex, sizeof id_hex, id, sizeof id);
  write_file(dir_ / "key.pub", "untrusted comment: minisign public key " + std::string(id_hex) + "\n" +
                                   base64("Ed" + bytes(id, sizeof id) + bytes(key, sizeof key)) + "\n");
  write_file(dir_ / "key.sec", bytes(id, sizeof id) + bytes(secret, sizeof secret));
}

// "ED" signs the BLAKE2b-512 hash of the data, legacy "Ed" the data itself; the global signature
// covers the signature and the trusted comment.
std::string MinisignKey::sign(const std::string& data, bool legacy,
                              const std::string& trusted_comment) const {
  const std::string stored = read_file(dir_ / "key.sec");
  const std::string id = stored.substr(0, kKeyIdBytes);
  const std::string secret = stored.substr(kKeyIdBytes);
  std::string message = data;
  if (!legacy) {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    message = bytes(hash, sizeof hash);
  }
  const std::string signature = sign_detached(message, secret);
  return "untrusted comment: signature from minisign secret key\n" +
         base64((legacy ? "Ed" : "ED") + id + signature) + "\ntrusted comment: " + trusted_comment + "\n" +
         base64(sign_detached(signature + trusted_comment, secret)) + "\n";
}

}  // namespace tambry::test
