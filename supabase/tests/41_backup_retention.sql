-- Backup retention by the database's clock: an insert prunes its owner's backups past 30 days and
-- beyond the newest 60, never anyone else's and never the one just made; board_backup_due()
-- answers whether a day has passed since the caller's newest backup.
begin;
\ir fixtures.psql
select plan(14);

-- Backups with times of the test's choosing: the insert trigger would set them to now(), and
-- only a superuser with triggers off can write them (as a clock far off once would have).
create function pg_temp.backdate(who uuid, tag text, age interval) returns void
language plpgsql
as $$
begin
  perform set_config('session_replication_role', 'replica', true);
  insert into public.board_backups (user_id, data, created_at) values (who, jsonb_build_object('tag', tag), now() - age);
  perform set_config('session_replication_role', 'origin', true);
end
$$;

-- An insert as the signed-in owner or other user, kept (try_as rolls back what it runs). The
-- insert policy admits only rows of one's own: another user's rows are out of their reach.
create function pg_temp.keep_insert_as(who text, tag text) returns void
language plpgsql
as $$
begin
  perform set_config('request.jwt.claims', format('{"sub": "%s", "role": "authenticated"}', case who
    when 'owner' then 'aaaaaaaa-0000-4000-8000-00000000000a' else 'bbbbbbbb-0000-4000-8000-00000000000b' end), true);
  perform set_config('role', 'authenticated', true);
  insert into public.board_backups (user_id, data) values (auth.uid(), jsonb_build_object('tag', tag));
  reset role;
end
$$;

create function pg_temp.kept(tag text) returns boolean
language sql
as $$ select exists (select 1 from public.board_backups where data ->> 'tag' = tag) $$;

-- Age -------------------------------------------------------------------------------------------

select pg_temp.backdate('aaaaaaaa-0000-4000-8000-00000000000a', 'owner, 31 days', '31 days');
select pg_temp.backdate('aaaaaaaa-0000-4000-8000-00000000000a', 'owner, 29 days', '29 days');
select pg_temp.backdate('bbbbbbbb-0000-4000-8000-00000000000b', 'other, 31 days', '31 days');

select pg_temp.keep_insert_as('other', 'other, new');
select ok(pg_temp.kept('owner, 31 days') and not pg_temp.kept('other, 31 days'),
  'another user''s backup prunes only their own old ones');

select pg_temp.keep_insert_as('owner', 'owner, new');
select is(pg_temp.kept(tag), expected, format('after the owner''s insert: %s %s', tag,
  case when expected then 'is kept' else 'is gone' end))
from (values
  ('owner, 31 days', false),
  ('owner, 29 days', true),
  ('owner, new', true),
  ('other, new', true)
) as cases (tag, expected);

-- Count -----------------------------------------------------------------------------------------

delete from public.board_backups;
select pg_temp.backdate('aaaaaaaa-0000-4000-8000-00000000000a', 'owner, ' || h || ' hours', h * interval '1 hour')
from generate_series(1, 70) as h;
select pg_temp.backdate('bbbbbbbb-0000-4000-8000-00000000000b', 'other, ' || h || ' hours', h * interval '1 hour')
from generate_series(1, 70) as h;
select pg_temp.keep_insert_as('owner', 'owner, new');
select is((select count(*)::int from public.board_backups where user_id = 'aaaaaaaa-0000-4000-8000-00000000000a'), 60,
  'an owner keeps 60 backups');
select ok(pg_temp.kept('owner, new') and pg_temp.kept('owner, 59 hours') and not pg_temp.kept('owner, 60 hours'),
  '... the new one and the newest before it');
select is((select count(*)::int from public.board_backups where user_id = 'bbbbbbbb-0000-4000-8000-00000000000b'), 70,
  'the owner''s insert leaves another user''s 70 alone');

-- A backup whose time lies ahead of the database's clock (written while it ran fast) still
-- leaves room for the new one.
delete from public.board_backups;
select pg_temp.backdate('aaaaaaaa-0000-4000-8000-00000000000a', 'ahead ' || h, -h * interval '1 hour')
from generate_series(1, 60) as h;
select pg_temp.keep_insert_as('owner', 'owner, new');
select ok(pg_temp.kept('owner, new') and not pg_temp.kept('ahead 1'),
  'a backup just made is kept even when 60 others carry later times');

-- Due -------------------------------------------------------------------------------------------

-- The other user's backups are set to the ages given; "rows 1" means a backup is due.
create function pg_temp.due_for_other(ages interval[]) returns text
language plpgsql
as $$
begin
  delete from public.board_backups where user_id = 'bbbbbbbb-0000-4000-8000-00000000000b';
  perform pg_temp.backdate('bbbbbbbb-0000-4000-8000-00000000000b', 'aged', a) from unnest(ages) as a;
  return pg_temp.try_as('other', 'select where public.board_backup_due()');
end
$$;

select is(pg_temp.due_for_other(ages), expected, label)
from (values
  ('no backup of one''s own (the owner''s are younger than a day): due', '{}'::interval[], 'rows 1'),
  ('newest 25 hours old: due', '{25 hours, 3 days}', 'rows 1'),
  ('newest 23 hours old: not due', '{23 hours, 3 days}', 'rows 0'),
  ('newest from the future: not due', '{-2 days}', 'rows 0')
) as cases (label, ages, expected);
select is(pg_temp.try_as('anon', 'select public.board_backup_due()'), '42501', 'anonymous callers cannot ask');

select * from finish();
rollback;
