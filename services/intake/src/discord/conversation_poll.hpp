// Reporters' replies in Discord reach the page as discord_conversation_messages rows. Discord
// pushes messages only over its gateway, which the service does not hold open, so every instance
// reads the recorded threads in turn: it takes due threads with a row lock that skips what another
// instance holds, stamps `polled_at` as it takes them, asks Discord for the messages after the last
// one relayed and stores that id, so a message is relayed once whichever instance reads it.
#pragma once

#include "context.hpp"
#include "ticker.hpp"

namespace tambry::intake {

class ConversationPoller {
 public:
  // Reads due threads every `tick`, each thread at most once per tick; a zero tick turns it off.
  ConversationPoller(Services& services, std::chrono::milliseconds tick);

 private:
  // Reads one round of due threads; true when a full round suggests more are due.
  bool poll_due();
  Services& services_;
  std::chrono::milliseconds tick_;
  Ticker ticker_;  // last: its thread stops before the rest goes away
};

}  // namespace tambry::intake
