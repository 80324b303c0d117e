// JSON from outside (command calls from the page, the update manifest from the network) nested
// as deeply as its size allows, read on a thread with 1 MiB of stack: the default for a Windows
// program's threads, and far below Linux's.
#include <gtest/gtest.h>

#include "commands.hpp"
#include "manifest.hpp"
#include "support.hpp"

namespace tambry {
namespace {

constexpr std::size_t kOneMebibyte = 1024 * 1024;

std::string nested_arrays(std::size_t depth, bool closed = true) {
  return std::string(depth, '[') + (closed ? std::string(depth, ']') : "");
}

// A call whose "args" object holds arrays nested so that the whole call is `depth` deep.
std::string call_nested(std::size_t depth) {
  return R"({"name":"save_text_file","args":{"a":)" + nested_arrays(depth - 2) + "}}";
}

TEST(Nesting, CallsAndManifestsAsDeepAsTheyCanBeAreReadOnAOneMebibyteStack) {
  struct Case {
    std::string label;
    std::function<std::optional<std::string>()> read;  // the failure, or nullopt
    std::optional<std::string> expected;
  };
  const auto call = [](std::string text) {
    return [text = std::move(text)]() -> std::optional<std::string> {
      const auto parsed = parse_command_call(text);
      if (parsed) return std::nullopt;
      return parsed.error();
    };
  };
  const auto manifest = [](std::string text) {
    return [text = std::move(text)]() -> std::optional<std::string> {
      const auto parsed = parse_manifest(text);
      if (parsed) return std::nullopt;
      return parsed.error();
    };
  };
  const std::string kTooDeep = "That command call is nested too deeply for Tambry.";
  // Half a mebibyte of brackets each way: the manifest download's limit is one mebibyte.
  const std::size_t deepest = kOneMebibyte / 2 - 64;
  const std::string entry = R"({"version":"1.0.0","platforms":{"windows-x86_64":)";
  const Case cases[] = {
      {"a call at the depth limit", call(call_nested(kCommandCallDepthLimit)), std::nullopt},
      {"a call one deeper", call(call_nested(kCommandCallDepthLimit + 1)), kTooDeep},
      {"a call a million deep", call(call_nested(1'000'000)), kTooDeep},
      {"a call a million deep, never closed", call(nested_arrays(1'000'000, false)), kTooDeep},
      {"a manifest of nested arrays", manifest(nested_arrays(deepest)),
       "The update manifest is not valid: it is not a JSON object."},
      {"a manifest of arrays never closed", manifest(nested_arrays(deepest, false)),
       "The update manifest is not valid: it is not JSON."},
      {"deep notes", manifest(R"({"version":"1.0.0","notes":)" + nested_arrays(deepest) + "}"),
       "The update manifest is not valid: \"notes\" is not text."},
      {"a deep platform entry", manifest(entry + nested_arrays(deepest) + "}}"),
       "The update manifest is not valid: the entry \"windows-x86_64\" needs a url and a signature."},
  };
  for (const auto& c : cases) {
    std::optional<std::string> failure;
    ASSERT_TRUE(test::run_on_thread_with_stack([&] { failure = c.read(); }, kOneMebibyte)) << c.label;
    EXPECT_EQ(failure, c.expected) << c.label;
  }
}

}  // namespace
}  // namespace tambry
