/*
 * Checks the request-facing helpers of the intake service without a server: bearer token checking,
 * JSON body parsing, error body rendering and the choice of allowed origin. Tokens are signed here
 * with a fixed secret and judged against a fixed clock, so expiry results don't depend on when the
 * tests run. Refusals are expected as a thrown ApiError whose status and code are compared. A call
 * that returns instead is recorded with ADD_FAILURE, so the remaining cases of the table still
 * run.
 */
#include <gtest/gtest.h>

#include "app.hpp"
#include "crypto.hpp"

using namespace tambry;
using namespace tambry::intake;
using nlohmann::json;

namespace {

const std::string kSecret(40, 's');
const std::int64_t kNow = 1'800'000'000;
const std::string kUser = "aaaaaaaa-0000-4000-8000-00000000000a";

std::string bearer(const json& claims, const std::string& secret = kSecret) {
  return "Bearer " + crypto::jwt_sign(claims, secret);
}

}  // namespace

TEST(Bearer, AcceptsOnlyAValidSignedInUsersToken) {
  json good = {{"sub", kUser}, {"role", "authenticated"}, {"exp", kNow + 60}};
  std::string ok = bearer(good);
  EXPECT_EQ(verify_bearer(&ok, kSecret, kNow), kUser);

  struct Case {
    const char* name;
    std::optional<std::string> header;
    const char* code;
  } cases[] = {
      {"missing", std::nullopt, "auth_required"},
      {"not bearer", "Basic abc", "auth_invalid"},
      {"garbage", "Bearer not.a.token", "auth_invalid"},
      {"wrong secret", bearer(good, std::string(40, 'x')), "auth_invalid"},
      {"expired", bearer({{"sub", kUser}, {"role", "authenticated"}, {"exp", kNow - 1}}), "auth_expired"},
      {"anonymous role", bearer({{"role", "anon"}, {"exp", kNow + 60}}), "auth_invalid"},
      {"service role", bearer({{"sub", kUser}, {"role", "service_role"}, {"exp", kNow + 60}}),
       "auth_invalid"},
      {"subject not a user id", bearer({{"sub", "x' or 1=1"}, {"role", "authenticated"}, {"exp", kNow + 60}}),
       "auth_invalid"},
  };
  for (const auto& c : cases) {
    try {
      // An absent header becomes a null pointer, the one input here that expects auth_required. A
      // header that is present but unacceptable gets auth_invalid, or auth_expired when only its
      // exp has passed, here by one second.
      verify_bearer(c.header ? &*c.header : nullptr, kSecret, kNow);
      ADD_FAILURE() << c.name;
    } catch (const ApiError& e) {
      EXPECT_EQ(e.status, 401) << c.name;
      EXPECT_EQ(e.code, c.code) << c.name;
    }
  }
}

TEST(JsonBody, ReadsObjectsAndRefusesEverythingElse) {
  // A body of nothing but whitespace counts as an empty object, so it isn't reported as bad_json.
  EXPECT_EQ(read_json_body("  \n"), json::object());
  EXPECT_EQ(read_json_body(R"({"boardId":"b"})")["boardId"], "b");
  // The brackets balance, so this is well-formed JSON. Wrapped under "a" it is even an object,
  // which leaves its 100,000 levels of nesting as the only ground for refusal.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  for (const std::string& bad :
       {std::string("[1]"), std::string("{"), std::string("\"x\""), deep, "{\"a\":" + deep + "}"}) {
    try {
      read_json_body(bad);
      ADD_FAILURE() << bad.substr(0, 20);
    } catch (const ApiError& e) {
      EXPECT_EQ(e.status, 400);
      EXPECT_EQ(e.code, "bad_json");
    }
  }
}

TEST(ErrorBody, CarriesCodeAndFallbackOnlyWhenSet) {
  EXPECT_EQ(ApiError(404, "Gone.").body(), json({{"error", "Gone."}}));
  EXPECT_EQ(ApiError(503, "Down.", "ai_unavailable", true).body(),
            json({{"error", "Down."}, {"code", "ai_unavailable"}, {"fallbackToRules", true}}));
}

TEST(Cors, AllowsListedOriginsOrAnyWithAStar) {
  std::string page = "http://127.0.0.1:8420", other = "https://evil.example";
  EXPECT_EQ(allowed_origin({"*"}, nullptr), "*");
  EXPECT_EQ(allowed_origin({page}, &page), page);
  EXPECT_EQ(allowed_origin({page}, &other), std::nullopt);
  // With an empty list no origin matches, so the result is nullopt even for a page that another
  // list would accept.
  EXPECT_EQ(allowed_origin({}, &page), std::nullopt);
}
