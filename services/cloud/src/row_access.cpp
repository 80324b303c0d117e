/*
 * Turns a table's grants and select policies into one rule per API role, then judges single rows
 * by that rule in memory. load_row_access makes the one database query and fills a RowAccess;
 * allows works from those stored rules and the row alone, so a later change of grants or policies
 * does not reach a RowAccess that is already loaded.
 */
#include "row_access.hpp"

namespace tambry::cloud {

using nlohmann::json;

bool RowAccess::allows(const Caller& who, const json& row) const {
  if (who.role == "service_role") return true;
  // A role other than these two gets nobody, so an unknown role sees no row.
  Rule rule = who.role == "authenticated" ? authenticated : who.role == "anon" ? anon : Rule::nobody;
  switch (rule) {
    case Rule::everyone:
      return true;
    case Rule::owner: {
      // Without the empty check, a caller with no id would match a row whose user_id is an empty
      // string.
      if (who.user_id.empty() || !row.is_object()) return false;
      auto owner = row.find("user_id");
      return owner != row.end() && owner->is_string() && owner->get<std::string>() == who.user_id;
    }
    case Rule::nobody:
      break;
  }
  return false;
}

RowAccess load_row_access(pg::Connection& c, const Table& t) {
  // Per API role: the select right, row-level security, and how many select policies that apply
  // to the role are permissive, permissive owner policies, or restrictive.
  auto r = c.exec({R"(
    select role, has_table_privilege(role, cl.oid, 'select'), cl.relrowsecurity,
      count(p.*) filter (where p.permissive = 'PERMISSIVE'),
      count(p.*) filter (where p.permissive = 'PERMISSIVE'
                           and p.qual in ('(user_id = ( SELECT auth.uid() AS uid))', '(user_id = auth.uid())')),
      count(p.*) filter (where p.permissive = 'RESTRICTIVE')
    from pg_class cl
    cross join unnest(array['anon', 'authenticated']::name[]) as role
    left join pg_policies p on p.schemaname = $1 and p.tablename = $2 and p.cmd in ('SELECT', 'ALL')
      and (role = any (p.roles) or 'public' = any (p.roles))
    where cl.relnamespace = $1::regnamespace and cl.relname = $2
    group by role, cl.oid, cl.relrowsecurity)",
                   {t.schema, t.name}});
  RowAccess access;
  for (int i = 0; i < r.rows(); ++i) {
    auto rule = RowAccess::Rule::nobody;
    long permissive = std::stol(r.get(i, 3)), owner = std::stol(r.get(i, 4)),
         restrictive = std::stol(r.get(i, 5));
    // PostgreSQL joins permissive policies with or, so the owner rule holds only if all of them
    // are owner policies and no restrictive one narrows them: 2 permissive with 1 owner stays
    // nobody.
    if (r.get(i, 1) != "t")
      rule = RowAccess::Rule::nobody;
    else if (r.get(i, 2) != "t")
      rule = RowAccess::Rule::everyone;
    else if (restrictive == 0 && permissive > 0 && owner == permissive && t.column("user_id"))
      rule = RowAccess::Rule::owner;
    (r.get(i, 0) == "anon" ? access.anon : access.authenticated) = rule;
  }
  return access;
}

}  // namespace tambry::cloud
