// POST /discord/interactions: what Discord delivers when someone runs the bot's slash commands.
// Every delivery is signed with the application's Ed25519 key; an unsigned, wrongly signed or
// stale one is refused before its body is read.
#pragma once

#include <nlohmann/json.hpp>

#include "context.hpp"

namespace tambry::intake {

inline constexpr int kMaxSignatureAgeSeconds = 300;

nlohmann::json handle_interaction(Context& ctx);

}  // namespace tambry::intake
