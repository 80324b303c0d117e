// The two ways of a card's Discord conversation the page starts: /api/conversation-register
// verifies and records the tickets and forum posts of the owner's cards (so the bot may answer in
// them and their replies are relayed), /api/conversation-reply posts the owner's reply into one
// and keeps it as an outbound message row.
#pragma once

#include <nlohmann/json.hpp>

#include "context.hpp"

namespace tambry::intake {

inline constexpr std::size_t kMaxReplyLength = 2000;  // Discord's message limit
inline constexpr std::size_t kMaxThreadChecksPerCall = 25;

nlohmann::json conversation_register(Context& ctx);
nlohmann::json conversation_reply(Context& ctx);

}  // namespace tambry::intake
