// Who may receive a change of a published table, decided from the changed row itself as the
// trigger captured it at the write, never from a later read: by the time a change is delivered its
// row may be gone and its key reused by another user, whose row a read by key would then judge.
// The rule is read from the table's grants and select policies once; only forms that a row alone
// can answer are recognised, and anything else reaches the service role only.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "app.hpp"

namespace tambry::cloud {

struct RowAccess {
  enum class Rule {
    nobody,    // no select right, or policies this service cannot evaluate from a row
    everyone,  // the select right and no row-level security
    owner,     // owner policies only: the row's user_id is the caller's own id
  };
  Rule anon = Rule::nobody;
  Rule authenticated = Rule::nobody;

  // Whether `who` may see `row` (the new row of an insert or update, the old row of a delete).
  bool allows(const Caller& who, const nlohmann::json& row) const;
};

RowAccess load_row_access(pg::Connection& c, const Table& t);

}  // namespace tambry::cloud
