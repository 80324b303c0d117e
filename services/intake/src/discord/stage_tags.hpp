// A forum post's status tag follows its card's triage stage: one tag per canonical stage, the
// post's other tags (Tracked, the forum's own) left as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tambry::discord {

using nlohmann::json;

// Every status tag, in stage order.
const std::vector<std::string>& status_tag_names();

// The status tag of a canonical triage stage; nothing for a custom stage.
std::optional<std::string> status_tag_for_stage(std::string_view stage_id);

// The post's applied tag ids with every status tag replaced by `wanted_tag_id`: the other tags
// keep their order, and when Discord's limit of five would be passed the status tag still goes
// on and the last of the others give way. `available` is the forum's tag list [{id, name}].
json applied_tags_for_stage(const json& applied, const json& available, const std::string& wanted_tag_id);

}  // namespace tambry::discord
