// Discord signs every interaction it delivers with the application's Ed25519 key, over the
// timestamp header followed by the raw body; the receiver refuses anything else unanswered.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tambry::discord {

struct KeyPair {
  std::string public_hex;
  std::string private_hex;  // libsodium's 64-byte secret key (seed and public key)
};

KeyPair generate_key_pair();
// Private keys are hex of libsodium's 64-byte secret key or of the 32-byte seed.
// The public half of a private key; nothing when it is neither form.
std::optional<std::string> public_key_of(std::string_view private_hex);
// The hex signature of timestamp + body, or nothing when the key is malformed.
std::optional<std::string> sign_interaction(std::string_view private_hex, std::string_view timestamp,
                                            std::string_view body);
// False for any malformed key or signature as well as a wrong one.
bool verify_interaction(std::string_view public_hex, std::string_view signature_hex,
                        std::string_view timestamp, std::string_view body);

std::string to_hex(std::string_view bytes);
std::optional<std::string> from_hex(std::string_view hex);

}  // namespace tambry::discord
