/*
 * Issues, stores and redeems the one-time codes that tie a Tambry user to a Discord server.
 * `issue_claim_code` stores only a hash of the code, and `redeem_claim_code` hashes the typed text
 * the same way to find it. A successful redemption writes the row that `has_claim` looks for.
 */
#include "claims.hpp"

#include <algorithm>
#include <cctype>

#include "crypto.hpp"

namespace tambry::intake {

namespace {

// No 0/O or 1/I/L: the code is read off a screen and typed into Discord.
constexpr std::string_view kAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
constexpr std::size_t kCodeLength = 10;

// Forgives how a person types the code: "abcd-23 ef" becomes "ABCD23EF". Issued codes are hashed
// without this step, which works because the alphabet has only capitals and digits.
std::string normalized(std::string code) {
  code.erase(
      std::remove_if(code.begin(), code.end(), [](unsigned char c) { return std::isspace(c) || c == '-'; }),
      code.end());
  for (auto& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return code;
}

}  // namespace

bool has_claim(pg::Pool& db, const std::string& user_id, const std::string& guild_id) {
  auto c = db.acquire();
  return c->exec({"select 1 from public.discord_guild_claims where user_id = $1::uuid and guild_id = $2",
                  {user_id, guild_id}})
             .rows() == 1;
}

std::string issue_claim_code(pg::Pool& db, const std::string& user_id, const std::string& guild_id) {
  std::string bytes = crypto::random_bytes(kCodeLength);
  std::string code;
  // Each random byte picks one of 31 characters by remainder: byte 40 gives index 9, the letter B.
  for (unsigned char b : bytes) code.push_back(kAlphabet[b % kAlphabet.size()]);
  auto c = db.acquire();
  // Expired codes of anyone go now; an owner keeps at most the codes of the last ten minutes.
  c->exec("delete from public.discord_claim_codes where expires_at <= now()");
  c->exec(
      {"insert into public.discord_claim_codes (code_hash, user_id, guild_id, expires_at) "
       "values ($1, $2::uuid, $3, now() + make_interval(secs => $4::int))",
       {crypto::sha256_hex(code), user_id, guild_id,
        std::to_string(std::chrono::seconds(kClaimCodeLifetime).count())}});
  // The caller gets the only readable copy; it cannot be recovered from the table later.
  return code;
}

Redemption redeem_claim_code(pg::Pool& db, const std::string& code, const std::string& guild_id,
                             const std::string& discord_user_id) {
  std::string hash = crypto::sha256_hex(normalized(code));
  auto c = db.acquire();
  // One statement, so a code is spent exactly when its claim is written.
  pg::Result claimed =
      c->exec({"with spent as (delete from public.discord_claim_codes where code_hash = $1 and guild_id = $2 "
               "and expires_at > now() returning user_id) "
               "insert into public.discord_guild_claims (user_id, guild_id, discord_user_id) "
               "select user_id, $2, $3 from spent on conflict (user_id, guild_id) do update "
               "set discord_user_id = excluded.discord_user_id, claimed_at = now() returning user_id",
               {hash, guild_id, discord_user_id}});
  // Nothing was spent, so this second query only finds the reason and changes nothing.
  if (claimed.rows() == 0) {
    pg::Result known = c->exec(
        {"select guild_id = $2, expires_at > now() from public.discord_claim_codes where code_hash = $1",
         {hash, guild_id}});
    // A code that was already redeemed, or expired and since cleared away by a later issue, also
    // ends up here.
    if (known.rows() == 0) return Redemption::unknown_code;
    // The server is compared first, so a code that is both expired and for another server reports
    // `other_guild`.
    return known.get(0, 0) == "f" ? Redemption::other_guild : Redemption::expired;
  }
  return Redemption::claimed;
}

}  // namespace tambry::intake
