// Realtime bindings' filters ("column=op.value"), matched against a changed row in memory. They
// use the REST dialect's parser and the operators the operator table offers to realtime.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "query.hpp"
#include "sql.hpp"

namespace tambry::cloud {

struct RowFilter {
  std::string column;
  Op op;
  std::vector<std::string> values;
};

// Refuses unknown columns (42703) and what realtime does not offer: negation and the operators
// without a row matcher (PGRST100).
RowFilter parse_row_filter(const Table& t, std::string_view text);

// Numbers compare as numbers when the filter's value reads as one, everything else as text;
// a missing or null value never matches.
bool row_matches(const RowFilter& f, const nlohmann::json& row);

}  // namespace tambry::cloud
