// Server ownership: a Tambry owner acts on a Discord server only after a server administrator ran
// /tambry-link with a one-time code that owner was given. Codes are random, stored as SHA-256,
// valid for ten minutes, single-use and bound to one server.
#pragma once

#include <chrono>
#include <string>

#include "pg.hpp"

namespace tambry::intake {

inline constexpr auto kClaimCodeLifetime = std::chrono::minutes(10);

bool has_claim(pg::Pool& db, const std::string& user_id, const std::string& guild_id);
// A fresh code for this owner and server (the text given to /tambry-link).
std::string issue_claim_code(pg::Pool& db, const std::string& user_id, const std::string& guild_id);

enum class Redemption { claimed, unknown_code, expired, other_guild };
// Spends the code for `guild_id` on behalf of the administrator `discord_user_id`. A code for
// another server, or an expired one, claims nothing and stays as it was.
Redemption redeem_claim_code(pg::Pool& db, const std::string& code, const std::string& guild_id,
                             const std::string& discord_user_id);

}  // namespace tambry::intake
