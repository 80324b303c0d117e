/*
 * Stores one sealed provider key per user, sealing it on the way in and opening it on the way out
 * with the same user id.
 */
#include "ai_keys.hpp"

#include "api_error.hpp"

namespace tambry::intake {

std::optional<StoredAiKey> AiKeys::load(const std::string& user_id) const {
  pg::Result r;
  {
    // The inner scope ends the connection handle's life before the key is opened; the result
    // outlives it.
    auto c = db_.acquire();
    r = c->exec({"select sealed_key, key_hint, model from public.intake_ai_keys where user_id = $1::uuid",
                 {user_id}});
  }
  if (r.rows() == 0) return std::nullopt;
  auto key = box_.open(user_id, r.get(0, 0));
  if (!key)
    throw ApiError(500, "Tambry could not open your stored OpenAI key. Disconnect it and add it again.",
                   "stored_key_unreadable");
  return StoredAiKey{std::move(*key), r.get(0, 1), r.get(0, 2)};
}

void AiKeys::save(const std::string& user_id, const std::string& key, const std::string& model) const {
  auto c = db_.acquire();
  // A second save for the same user overwrites the key, hint and model together, so the hint
  // always describes the key beside it.
  c->exec(
      {"insert into public.intake_ai_keys (user_id, sealed_key, key_hint, model) values ($1::uuid, $2, $3, "
       "$4) "
       "on conflict (user_id) do update set sealed_key = excluded.sealed_key, key_hint = excluded.key_hint, "
       "model = excluded.model, updated_at = now()",
       {user_id, box_.seal(user_id, key), key_hint(key), model}});
}

void AiKeys::remove(const std::string& user_id) const {
  auto c = db_.acquire();
  c->exec({"delete from public.intake_ai_keys where user_id = $1::uuid", {user_id}});
}

}  // namespace tambry::intake
