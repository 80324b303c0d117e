// Random mutations of valid inputs, bounded in count: the parsers either accept or answer a clean
// ApiError, and a mutated token never verifies. Run under the sanitizers, this finds what crafted
// cases miss.
#include <gtest/gtest.h>

#include <random>

#include "crypto.hpp"
#include "http.hpp"
#include "sql.hpp"

using namespace tambry;

namespace {

std::string mutate(std::string s, std::mt19937& rng) {
  static const std::string alphabet = "().,\"\\*:;'%&=-_ aZ09\x01\xff";
  int edits = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < edits; ++i) {
    std::size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
    char c = alphabet[rng() % alphabet.size()];
    switch (rng() % 3) {
      case 0:
        s.insert(pos, 1, c);
        break;
      case 1:
        if (pos < s.size()) s.erase(pos, 1);
        break;
      default:
        if (pos < s.size()) s[pos] = c;
        break;
    }
  }
  return s;
}

}  // namespace

TEST(Fuzz, QueryParsersAcceptOrRefuseCleanly) {
  std::mt19937 rng(20261216);
  const std::string seeds[] = {"in.(1,2,\"a,b\")", "not.eq.x",       "like.*a*",
                               "is.null",          "gte.2026-01-01", "in.(\"q\\\"u\",x)"};
  cloud::Table t;
  t.schema = "public";
  t.name = "t";
  t.columns = {{"a", "text", "text"}, {"b", "integer", "int4"}};
  int accepted = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text = mutate(seeds[i % 6], rng);
    try {
      cloud::Filter f = cloud::parse_filter("a", text);
      cloud::ReadPlan plan;
      plan.filters = {f};
      auto q = cloud::build_select(t, plan);
      // Whatever was accepted travels as parameters only: the statement is the one any other
      // value of the same operator gives.
      if (f.op != cloud::Op::is) {
        cloud::ReadPlan neutral = plan;
        for (auto& v : neutral.filters[0].values) v = "v";
        EXPECT_EQ(q.sql, cloud::build_select(t, neutral).sql) << text;
      }
      ++accepted;
    } catch (const cloud::ApiError& e) {
      EXPECT_EQ(e.status, 400);
    }
    try {
      cloud::parse_select(mutate("a,b:a,*", rng));
      cloud::parse_order(mutate("a.desc.nullslast,b", rng));
    } catch (const cloud::ApiError&) {
    }
    http::parse_query(mutate("select=a%2Cb&id=in.%281%29", rng));
  }
  EXPECT_GT(accepted, 0);
}

TEST(Fuzz, MutatedTokensNeverVerify) {
  std::mt19937 rng(7);
  const std::string secret = "0123456789abcdef0123456789abcdef";
  std::string token =
      crypto::jwt_sign({{"sub", "u"}, {"role", "authenticated"}, {"exp", 4000000000}}, secret);
  for (int i = 0; i < 5000; ++i) {
    std::string m = mutate(token, rng);
    if (m == token) continue;
    auto r = crypto::jwt_verify(m, secret, 1);
    // A change in the last character's unused bits can decode to the same signature: compare claims.
    if (r.claims) {
      EXPECT_EQ((*r.claims)["sub"], "u") << m;
    }
  }
}
