/*
 * Measures how deeply JSON text nests before parsing it, so overly deep input never reaches the
 * parser, and reports failure as a discarded value instead of an exception.
 */
#include "json_input.hpp"

namespace tambry {

bool nests_deeper_than(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;  // the escaped character cannot end the string
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With max_depth 2, "[[1]]" passes and a third open bracket stops the scan.
      if (++depth > max_depth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Stray closers are ignored at depth zero, so depth cannot wrap; the parser rejects them.
      --depth;
    }
  }
  return false;
}

nlohmann::json parse_json(std::string_view text, std::string* why, std::size_t max_depth) {
  if (nests_deeper_than(text, max_depth)) {
    if (why) *why = "JSON nests deeper than " + std::to_string(max_depth) + " levels";
    return nlohmann::json(nlohmann::json::value_t::discarded);
  }
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() && why) *why = "invalid JSON";
  return value;
}

}  // namespace tambry
