// The owner's personal AI backup as stored: the sealed key, its hint and the chosen model, one row
// of intake_ai_keys per account. The key is opened only to call the provider.
#pragma once

#include <optional>
#include <string>

#include "key_box.hpp"
#include "pg.hpp"

namespace tambry::intake {

inline constexpr const char* kDefaultModel = "gpt-5-mini";

struct StoredAiKey {
  std::string key;  // opened
  std::string hint;
  std::string model;
};

class AiKeys {
 public:
  AiKeys(pg::Pool& db, const KeyBox& box) : db_(db), box_(box) {}
  // Nothing when none is stored; ApiError 500 when the stored value does not open (another
  // service key, or a value moved from another account).
  std::optional<StoredAiKey> load(const std::string& user_id) const;
  // The hint and the model alone, without opening the key.
  std::optional<StoredAiKey> describe(const std::string& user_id) const;
  void save(const std::string& user_id, const std::string& key, const std::string& model) const;
  void remove(const std::string& user_id) const;

 private:
  pg::Pool& db_;
  const KeyBox& box_;
};

}  // namespace tambry::intake
