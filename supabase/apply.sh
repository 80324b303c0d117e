#!/usr/bin/env bash
# Brings a database up to date with this project:
#
#   supabase/apply.sh [--no-seed] URI
#
# 1. supabase/platform/*.sql, what the hosted platform provides (roles, auth, storage, realtime);
#    every file there may be applied again.
# 2. supabase/migrations/*.sql in name order, each in its own transaction, recorded in
#    supabase_migrations.schema_migrations as the Supabase CLI does, so a second run skips them.
# 3. supabase/seed.sql (development data, safe to repeat) unless --no-seed.
#
# With AUTHENTICATOR_PASSWORD set, the `authenticator` role gets that password for TCP logins.
set -euo pipefail
shopt -s nullglob

here=$(cd "$(dirname "$0")" && pwd)
seed=1
if [ "${1:-}" = --no-seed ]; then
  seed=0
  shift
fi
[ $# -eq 1 ] || {
  echo "usage: $0 [--no-seed] URI" >&2
  exit 2
}
uri=$1

run_psql() {
  PGOPTIONS='--client-min-messages=warning' psql -X -q -v ON_ERROR_STOP=1 -d "$uri" "$@"
}

for file in "$here"/platform/*.sql; do
  run_psql -1 -f "$file"
done

run_psql <<'SQL'
create schema if not exists supabase_migrations;
create table if not exists supabase_migrations.schema_migrations (
  version text primary key,
  name text,
  statements text[]
);
SQL

applied=$(run_psql -At -c 'select version from supabase_migrations.schema_migrations')
for file in "$here"/migrations/*.sql; do
  base=$(basename "$file" .sql)
  version=${base%%_*}
  grep -qxF "$version" <<<"$applied" && continue
  {
    cat "$file"
    echo
    echo "insert into supabase_migrations.schema_migrations (version, name) values (:'version', :'name');"
  } | run_psql -1 -f - -v version="$version" -v name="${base#*_}" >/dev/null
done

if [ -n "${AUTHENTICATOR_PASSWORD:-}" ]; then
  run_psql -v password="$AUTHENTICATOR_PASSWORD" <<'SQL'
alter role authenticator with login password :'password';
SQL
fi

if [ "$seed" -eq 1 ] && [ -f "$here/seed.sql" ]; then
  run_psql -1 -f "$here/seed.sql"
fi
