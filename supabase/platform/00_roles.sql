-- Roles of the hosted platform. Requests reach the database as `authenticator` (a login role that
-- inherits nothing) and switch, per transaction, to the role their token names: `anon` without a
-- user, `authenticated` with one, `service_role` for trusted back ends (bypasses row-level security).
-- Roles are cluster-wide, so each is created only when missing; the grants are repeated harmlessly.

do $$
declare
  r record;
begin
  for r in
    select * from (values
      ('anon', 'nologin noinherit'),
      ('authenticated', 'nologin noinherit'),
      ('service_role', 'nologin noinherit bypassrls'),
      ('authenticator', 'login noinherit'),
      ('supabase_auth_admin', 'nologin noinherit'),
      ('supabase_storage_admin', 'nologin noinherit')
    ) as t(name, options)
  loop
    if not exists (select 1 from pg_roles where rolname = r.name) then
      execute format('create role %I %s', r.name, r.options);
    end if;
  end loop;
end
$$;

grant anon, authenticated, service_role to authenticator;

-- As on the hosted platform, the API roles may use the public schema and get every privilege on
-- what is created there; row-level security, not grants, decides who sees which row.
grant usage on schema public to anon, authenticated, service_role;
alter default privileges in schema public grant all on tables to anon, authenticated, service_role;
alter default privileges in schema public grant all on sequences to anon, authenticated, service_role;
alter default privileges in schema public grant all on functions to anon, authenticated, service_role;
