#!/usr/bin/env bash
# The database test layer: a throwaway PostgreSQL 15, the platform schema and every migration,
# then the pgTAP suite in supabase/tests through pg_prove. Everything is first applied twice to a
# second database: applying again must skip what is there and fail on nothing. The cluster is removed however the run ends.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=$(mktemp -d -u /tmp/tambry-test-db.XXXXXX)
trap 'scripts/pg-temp stop "$dir"' EXIT
uri=$(scripts/pg-temp start "$dir")
again=${uri%/postgres}/again

psql -X -q -v ON_ERROR_STOP=1 -d "$uri" -c 'create database again'
supabase/apply.sh "$again"
supabase/apply.sh "$again"

supabase/apply.sh --no-seed "$uri"
# pgTAP lives in its own schema so that the checks on what the API roles may execute in `public`
# see only the project's own functions.
psql -X -q -v ON_ERROR_STOP=1 -d "$uri" <<'SQL'
create schema tap;
create extension pgtap schema tap;
grant usage on schema tap to public;
grant execute on all functions in schema tap to public;
SQL

PGOPTIONS='-c search_path=public,tap -c client_min_messages=warning' pg_prove -d "$uri" supabase/tests/*.sql
