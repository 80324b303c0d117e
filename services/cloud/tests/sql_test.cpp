// The query-string parsers, the SQL builder and the realtime row matcher: what a hostile request
// can and cannot make of them.
#include <gtest/gtest.h>

#include "query.hpp"
#include "row_filter.hpp"
#include "sql.hpp"

using namespace tambry::cloud;
using nlohmann::json;

namespace {

// The fixture the builder and realtime tests share. Each column gives its name and two spellings
// of its type, which differ only for updated_at. The expected SQL below spells out this schema,
// table and column names, so renaming one here means changing those strings too.
Table board_states() {
  Table t;
  t.schema = "public";
  t.name = "board_states";
  t.columns = {{"user_id", "uuid", "uuid"},
               {"data", "jsonb", "jsonb"},
               {"updated_at", "timestamp with time zone", "timestamptz"}};
  t.primary_key = {"user_id"};
  return t;
}

// Turns the outcome of a call into a string that EXPECT_EQ can compare: the code of the ApiError
// thrown, or "accepted", which matches none of the expected codes, so a call that wrongly succeeds
// fails its test. Other exception types pass through.
std::string code_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const ApiError& e) {
    return e.code;
  }
  return "accepted";
}

}  // namespace

TEST(Filters, ParsesEveryOperatorTheClientSends) {
  struct Case {
    const char* text;
    Op op;
    bool negate;
    std::vector<std::string> values;
  };
  // Only the operator is split off at the dot, so neq.a.b keeps a.b whole. For like and ilike, *
  // becomes %. A quoted list item may hold a comma, and its backslash escapes are removed. in.()
  // gives no values at all, while eq. gives one empty value. SQL inside a value is ordinary text
  // here.
  const Case cases[] = {
      {"eq.7", Op::eq, false, {"7"}},
      {"neq.a.b", Op::neq, false, {"a.b"}},
      {"lt.1", Op::lt, false, {"1"}},
      {"lte.1", Op::lte, false, {"1"}},
      {"gt.1", Op::gt, false, {"1"}},
      {"gte.2026-01-01", Op::gte, false, {"2026-01-01"}},
      {"like.*a*", Op::like, false, {"%a%"}},
      {"ilike.A*", Op::ilike, false, {"A%"}},
      {"is.null", Op::is, false, {"null"}},
      {"not.is.true", Op::is, true, {"true"}},
      {"in.(1,2,\"a,b\")", Op::in, false, {"1", "2", "a,b"}},
      {"in.(\"q\\\"uote\",\"back\\\\slash\")", Op::in, false, {"q\"uote", "back\\slash"}},
      {"in.()", Op::in, false, {}},
      {"eq.", Op::eq, false, {""}},
      {"eq.x'); drop table t; --", Op::eq, false, {"x'); drop table t; --"}},
  };
  for (const auto& c : cases) {
    // The column is not looked up at this stage: "col" exists in no table. Unknown names are
    // refused later, by the builder.
    Filter f = parse_filter("col", c.text);
    EXPECT_EQ(f.op, c.op) << c.text;
    EXPECT_EQ(f.negate, c.negate) << c.text;
    EXPECT_EQ(f.values, c.values) << c.text;
  }
}

TEST(Filters, RefusesMalformedInput) {
  // First come bad operators and operands: none, an unknown one, parentheses missing or left open,
  // a quote left open or starting inside a value, and words that is does not take. Then come
  // column names with punctuation, quotes, a JSON path or spaces, or none. not.7 negates without
  // naming an operator.
  const std::pair<const char*, const char*> cases[] = {
      {"col", "7"},         {"col", "sql.7"},     {"col", "in.(1,2"},  {"col", "in.1,2"},
      {"col", "in.(\"a)"},  {"col", "in.(a\"b)"}, {"col", "is.maybe"}, {"col", "is.null;"},
      {"col;drop", "eq.1"}, {"\"col\"", "eq.1"},  {"col->>x", "eq.1"}, {"", "eq.1"},
      {"c o l", "eq.1"},    {"col", "not.7"},
  };
  for (const auto& [column, text] : cases)
    EXPECT_EQ(code_of([&] { parse_filter(column, text); }), "PGRST100") << column << "=" << text;
}

TEST(Parsers, SelectOrderColumnsAndCounts) {
  // In b:c the alias comes before the colon and the real column after it.
  auto s = parse_select("a,b:c,*");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[1].alias, "b");
  EXPECT_EQ(s[1].column, "c");
  EXPECT_EQ(s[2].column, "*");
  auto o = parse_order("a.desc.nullslast,b");
  ASSERT_EQ(o.size(), 2u);
  EXPECT_TRUE(o[0].desc);
  // nulls_first is compared as an engaged optional holding false, so a parser that dropped
  // nullslast and left it unset would fail here.
  EXPECT_EQ(o[0].nulls_first, std::optional<bool>(false));
  EXPECT_FALSE(o[1].desc);
  // Quoted names are accepted in a column list, although parse_select refuses the same spelling
  // below.
  EXPECT_EQ(parse_columns("\"a\",\"b\""), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(parse_count("20", "limit"), 20);

  // Naming a column twice (under any alias) would repeat it in every row of the answer.
  for (const char* bad :
       {"pg_sleep(1)", "a,,b", "\"a\"", "a b", "x:*", "t(a)", "a::text", "a,a", "a,b:a", "x:a,y:a", "*,*"})
    EXPECT_EQ(code_of([&] { parse_select(bad); }), "PGRST100") << bad;
  for (const char* bad : {"a.up", "a.asc.desc", "a;b", "a.asc.nullsfirst.x", ""})
    EXPECT_EQ(code_of([&] { parse_order(bad); }), "PGRST100") << bad;
  // The long number does not fit in 64 bits and must be refused, not wrapped or clamped.
  for (const char* bad : {"-1", "1e3", "", "9999999999999999999999", "1;"})
    EXPECT_EQ(code_of([&] { parse_count(bad, "limit"); }), "PGRST100") << bad;
}

TEST(Builder, ValuesAreBoundAndIdentifiersQuotedFromTheCatalog) {
  Table t = board_states();
  ReadPlan plan;
  plan.select = parse_select("data,when:updated_at");
  // The same hostile value as in the parser test, now followed into the SQL: it may appear in the
  // parameters only.
  plan.filters = {parse_filter("user_id", "eq.x'); drop table t; --"),
                  parse_filter("data", "in.(1,\"a,b\")")};
  plan.order = parse_order("updated_at.desc");
  plan.limit = 20;
  plan.offset = 40;
  plan.max_answer_bytes = 1000;
  auto q = build_select(t, plan);
  // Parameters are numbered in the order they are written: filters $1 and $2, limit $3, offset $4,
  // answer size $5. With no rows, coalesce gives '[]' rather than null, so a null first column
  // means the answer was longer than max_answer_bytes; the row count and length are still
  // returned.
  EXPECT_EQ(
      q.sql,
      "with _a as (select coalesce(json_agg(_r), '[]')::text as a, count(*) as n from (select \"data\", "
      "\"updated_at\" as \"when\" from \"public\".\"board_states\" where \"user_id\" = $1 and \"data\" = "
      "any($2) order by \"updated_at\" desc limit $3::bigint offset $4::bigint) _r) select case when "
      "octet_length(_a.a) <= $5::bigint then _a.a end, _a.n, octet_length(_a.a) from _a");
  ASSERT_EQ(q.params.size(), 5u);
  EXPECT_EQ(*q.params[4], "1000");
  EXPECT_EQ(*q.params[0], "x'); drop table t; --");
  // The whole in list is bound as one Postgres array literal. Each element is quoted, so the comma
  // in "a,b" does not split it.
  EXPECT_EQ(*q.params[1], "{\"1\",\"a,b\"}");
  EXPECT_EQ(q.sql.find("drop"), std::string::npos);
}

TEST(Builder, EveryOperatorWritesItsOwnComparison) {
  // like and ilike cast the column to text because jsonb, the type of data, has no such operator.
  // Negation wraps the whole comparison in parentheses.
  const std::pair<const char*, const char*> cases[] = {
      {"eq.1", "\"data\" = $1"},
      {"neq.1", "\"data\" <> $1"},
      {"lt.1", "\"data\" < $1"},
      {"lte.1", "\"data\" <= $1"},
      {"gt.1", "\"data\" > $1"},
      {"gte.1", "\"data\" >= $1"},
      {"like.a*", "\"data\"::text like $1"},
      {"ilike.a*", "\"data\"::text ilike $1"},
      {"in.(1,2)", "\"data\" = any($1)"},
      {"is.null", "\"data\" is null"},
      {"is.unknown", "\"data\" is unknown"},
      {"not.gte.1", "not (\"data\" >= $1)"},
      {"not.is.true", "not (\"data\" is true)"},
  };
  for (const auto& [text, comparison] : cases) {
    // build_count puts nothing after the where clause, so the full statement is a fixed prefix
    // plus the expected comparison.
    auto q = build_count(board_states(), {parse_filter("data", text)});
    EXPECT_EQ(q.sql, "select count(*) from \"public\".\"board_states\" where " + std::string(comparison))
        << text;
    // `is` compares with a keyword of its own; everything else binds the value.
    EXPECT_EQ(q.params.size(), std::string(comparison).find('$') == std::string::npos ? 0u : 1u) << text;
  }
}

// The parsers accept "nope", so the refusal must come from the builder's check against the table.
// 42703 is the Postgres code for an undefined column.
TEST(Builder, UnknownColumnsAnywhereAreRefused) {
  Table t = board_states();
  ReadPlan select_unknown;
  select_unknown.select = parse_select("nope");
  ReadPlan filter_unknown;
  filter_unknown.filters = {parse_filter("nope", "eq.1")};
  ReadPlan order_unknown;
  order_unknown.order = parse_order("nope");
  WritePlan w;
  // With a filter present, build_update cannot refuse for want of one (21000), which would hide
  // the column error under test.
  w.filters = {parse_filter("user_id", "eq.1")};
  const std::function<void()> cases[] = {
      [&] { build_select(t, select_unknown); },
      [&] { build_select(t, filter_unknown); },
      [&] { build_select(t, order_unknown); },
      [&] {
        build_insert(t, json::array({{{"x\"y", 1}}}), {"x\"y"}, std::nullopt, false, w);
      },
      [&] {
        // Here the written column is valid and only the conflict target is unknown.
        build_insert(t, json::array({{{"data", 1}}}), {"data"}, std::vector<std::string>{"nope"}, false, w);
      },
      [&] {
        build_update(t, {{"nope", 1}}, w);
      },
  };
  for (const auto& c : cases) EXPECT_EQ(code_of(c), "42703");
}

TEST(Builder, WritesAndTheirGuards) {
  Table t = board_states();
  WritePlan plan;
  plan.returning = Returning::representation;
  plan.select = parse_select("updated_at");
  // The vector holding user_id is the conflict target, which makes this insert an upsert.
  auto upsert = build_insert(t, json::array({{{"user_id", "u"}, {"data", {{"a", 1}}}}}), {"user_id", "data"},
                             std::vector<std::string>{"user_id"}, false, plan);
  EXPECT_NE(upsert.sql.find(
                "on conflict (\"user_id\") do update set \"user_id\" = excluded.\"user_id\", \"data\" = "
                "excluded.\"data\""),
            std::string::npos);
  // All rows travel as one JSON parameter, which Postgres converts using the table's own row type.
  EXPECT_NE(upsert.sql.find("json_populate_recordset(null::\"public\".\"board_states\", $1::json)"),
            std::string::npos);
  ASSERT_EQ(upsert.params.size(), 2u);  // the rows, then the answer limit

  // Without a filter, an update or delete would reach the whole table, so both are refused before
  // any SQL is returned.
  WritePlan unfiltered;
  EXPECT_EQ(code_of([&] { build_update(t, {{"data", 1}}, unfiltered); }), "21000");
  EXPECT_EQ(code_of([&] { build_delete(t, unfiltered); }), "21000");

  WritePlan filtered;
  filtered.filters = {parse_filter("user_id", "eq.u"), parse_filter("updated_at", "eq.2026-01-01")};
  auto update = build_update(t, {{"data", {{"b", 2}}}}, filtered);
  // $1 holds the new values, so the filters start at $2, which makes three parameters in all.
  EXPECT_NE(update.sql.find("where _t.\"user_id\" = $2 and _t.\"updated_at\" = $3"), std::string::npos);
  EXPECT_EQ(update.params.size(), 3u);
  EXPECT_EQ(update.sql.find("returning"), std::string::npos);  // minimal: no select policy involved
}

TEST(Builder, RpcMatchesArgumentNamesAndCastsFromTheCatalog) {
  Catalog cat;
  Function f;
  f.name = "get_shared_board";
  f.args = {{"p_token", "text", ""}};
  f.required = 1;
  // A name maps to a list, so one function name can hold several signatures.
  cat.funcs["get_shared_board"].push_back(f);
  auto q = build_rpc(cat, "get_shared_board", {{"p_token", "t'; --"}});
  // The ::text cast comes from the catalog's argument type, not from the JSON value sent. The row
  // count is the constant 1, and the size limit follows the arguments as $2.
  EXPECT_EQ(
      q.sql,
      "with _a as (select to_json(\"public\".\"get_shared_board\"(\"p_token\" => $1::text))::text as a, 1 as "
      "n) select case when octet_length(_a.a) <= $2::bigint then _a.a end, _a.n, octet_length(_a.a) from _a");
  EXPECT_EQ(*q.params[0], "t'; --");
  // A wrong argument name, a missing required argument and a function absent from the catalog all
  // get the same code. pg_sleep is built into Postgres, yet it cannot be called because the
  // catalog does not list it.
  EXPECT_EQ(code_of([&] { build_rpc(cat, "get_shared_board", {{"p_other", 1}}); }), "PGRST202");
  EXPECT_EQ(code_of([&] { build_rpc(cat, "get_shared_board", json::object()); }), "PGRST202");
  EXPECT_EQ(code_of([&] { build_rpc(cat, "pg_sleep", {{"seconds", 1}}); }), "PGRST202");
}

TEST(Identifiers, QuotingDoublesQuotes) {
  EXPECT_EQ(quote_ident("a\"b"), "\"a\"\"b\"");
  // The explicit length keeps the NUL byte: built from the literal alone, the string would end at
  // "a" and be accepted.
  EXPECT_EQ(code_of([] { quote_ident(std::string("a\0b", 3)); }), "PGRST100");
}

TEST(RealtimeFilters, MatchRowsAsText) {
  Table t = board_states();
  auto f = parse_row_filter(t, "user_id=eq.abc");
  EXPECT_TRUE(row_matches(f, {{"user_id", "abc"}}));
  EXPECT_FALSE(row_matches(f, {{"user_id", "abd"}}));
  // As in SQL, null does not equal a value; a row lacking the column does not match either.
  EXPECT_FALSE(row_matches(f, {{"user_id", nullptr}}));
  EXPECT_FALSE(row_matches(f, {{"other", "abc"}}));
  auto n = parse_row_filter(t, "data=gt.9");
  // Compared as text, "10" would sort before "9" and this would fail.
  EXPECT_TRUE(row_matches(n, {{"data", 10}}));  // numbers compare as numbers, not text
  EXPECT_FALSE(row_matches(n, {{"data", 9}}));
  auto in = parse_row_filter(t, "user_id=in.(a,b)");
  EXPECT_TRUE(row_matches(in, {{"user_id", "b"}}));
  EXPECT_EQ(code_of([&] { parse_row_filter(t, "nope=eq.1"); }), "42703");
  EXPECT_EQ(code_of([&] { parse_row_filter(t, "user_id"); }), "PGRST100");
  // like is valid in a query string but is not offered for realtime rows.
  EXPECT_EQ(code_of([&] { parse_row_filter(t, "user_id=like.a*"); }), "PGRST100");
}

TEST(RealtimeFilters, EveryOfferedOperatorComparesAsTheTableSays) {
  struct Case {
    const char* filter;
    json value;
    bool matches;
  };
  // Limits are tested on the boundary itself. 9.5 against gte.10 would match if the value were
  // rounded to an integer, and an empty in list matches nothing.
  const Case cases[] = {
      {"data=neq.1", 2, true},       {"data=neq.1", 1, false},       {"data=lt.10", 9, true},
      {"data=lt.10", 10, false},     {"data=lte.10", 10, true},      {"data=lte.10", 11, false},
      {"data=gt.9", 9, false},       {"data=gte.10", 10, true},      {"data=gte.10", 9.5, false},
      {"user_id=lt.b", "a", true},   {"user_id=gt.b", "a", false},   {"user_id=in.(a,b)", "c", false},
      {"user_id=in.()", "a", false}, {"data=in.(1,2.5)", 2.5, true},
  };
  const Table t = board_states();
  for (const auto& c : cases) {
    const auto f = parse_row_filter(t, c.filter);
    EXPECT_EQ(row_matches(f, {{f.column, c.value}}), c.matches) << c.filter << " " << c.value;
  }
  // parse_filter accepts not, ilike and is; the realtime parser must refuse them.
  for (const char* refused : {"user_id=not.eq.a", "user_id=ilike.a*", "user_id=is.null"})
    EXPECT_EQ(code_of([&] { parse_row_filter(t, refused); }), "PGRST100") << refused;
}
