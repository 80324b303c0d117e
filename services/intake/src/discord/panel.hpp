// Messages the bot posts for an owner: the report panel in a report channel, and the note to
// reporters when the release that fixed their report is published.
#pragma once

#include <nlohmann/json.hpp>

#include "context.hpp"
#include "discord/access.hpp"

namespace tambry::intake {

// Posts the panel of a panel-mode connection into its report channel.
void post_panel(discord::Client& client, const ChannelConfig& config);

nlohmann::json panel(Context& ctx);
nlohmann::json release_published(Context& ctx);

}  // namespace tambry::intake
