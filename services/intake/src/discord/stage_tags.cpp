/*
 * Maps triage stages to forum tag names and works out which tag ids a post should carry. One
 * constant table feeds both the stage lookup and the name list, and that list in turn decides
 * which of a forum's tags count as status tags.
 */
#include "stage_tags.hpp"

#include <algorithm>
#include <array>
#include <set>

namespace tambry::discord {

namespace {

constexpr std::size_t kMaxAppliedTags = 5;

struct StageTag {
  std::string_view stage;
  std::string_view tag;
};

constexpr std::array<StageTag, 6> kStageTags{{{"raw", "New"},
                                              {"review", "Reviewing"},
                                              {"info", "Requires More Info"},
                                              {"clean", "Confirmed"},
                                              {"noise", "Duplicate"},
                                              {"resolved", "Resolved"}}};

}  // namespace

const std::vector<std::string>& status_tag_names() {
  // Built on first use and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& entry : kStageTags) out.emplace_back(entry.tag);
    return out;
  }();
  return names;
}

std::optional<std::string> status_tag_for_stage(std::string_view stage_id) {
  for (const auto& entry : kStageTags)
    if (entry.stage == stage_id) return std::string(entry.tag);
  return std::nullopt;
}

json applied_tags_for_stage(const json& applied, const json& available, const std::string& wanted_tag_id) {
  // Applied tags are bare ids, so the status ones are recognised by looking up their names in the
  // forum's list.
  std::set<std::string> status_ids;
  const auto& names = status_tag_names();
  if (available.is_array())
    for (const auto& tag : available)
      if (tag.is_object() && tag.contains("id") && tag["id"].is_string() && tag.contains("name") &&
          tag["name"].is_string() &&
          std::find(names.begin(), names.end(), tag["name"].get<std::string>()) != names.end())
        status_ids.insert(tag["id"].get<std::string>());
  // Four places at most go to other tags, which keeps the fifth for the status tag: [a, b, c, d,
  // e] with s wanted gives [a, b, c, d, s].
  json out = json::array();
  if (applied.is_array())
    for (const auto& id : applied)
      if (id.is_string() && !status_ids.count(id.get<std::string>()) && id != wanted_tag_id &&
          out.size() < kMaxAppliedTags - 1)
        out.push_back(id);
  out.push_back(wanted_tag_id);
  return out;
}

}  // namespace tambry::discord
