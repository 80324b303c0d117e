// Personal AI keys at rest: sealed with libsodium's secretbox under the service's own key
// (INTAKE_KEY_SECRET, which the database never holds), a fresh nonce on every write. The owner's
// user id is sealed with the key, so a sealed value moved onto another account's row opens to
// nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tambry::intake {

class KeyBox {
 public:
  explicit KeyBox(std::string secret);  // 32 bytes
  // base64 of nonce and ciphertext.
  std::string seal(std::string_view owner, std::string_view key) const;
  // Nothing when the text is not a sealed value of this box for this owner.
  std::optional<std::string> open(std::string_view owner, std::string_view sealed) const;

 private:
  std::string secret_;
};

// The last characters of a key, which alone may leave the service.
std::string key_hint(std::string_view key);

}  // namespace tambry::intake
