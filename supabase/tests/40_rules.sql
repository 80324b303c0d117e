-- Rules the front end builds on: unique usernames reported as 23505, the compare-and-swap on
-- board_states.updated_at, backup times from the database, and an account's rows leaving with it.
begin;
\ir fixtures.psql
select plan(14);

-- Usernames -------------------------------------------------------------------------------------

select is(pg_temp.try_as('other', format($$insert into public.user_profiles (user_id, username) values (%L, %L)
  on conflict (user_id) do update set username = excluded.username$$, 'bbbbbbbb-0000-4000-8000-00000000000b', name)),
  expected, format('username %L: %s', name, expected))
from (values
  ('OWNER', '23505'),
  ('owner', '23505'),
  ('ab', '23514'),
  ('_abc', '23514'),
  (repeat('x', 25), '23514'),
  ('ab_', 'rows 1'),
  (repeat('x', 24), 'rows 1')
) as cases (name, expected);

-- Compare-and-swap on board_states --------------------------------------------------------------

set local role authenticated;
select set_config('request.jwt.claims', '{"sub": "aaaaaaaa-0000-4000-8000-00000000000a", "role": "authenticated"}', true);

create temp table seen (step text, updated_at timestamptz);
grant all on seen to authenticated;
insert into seen select 'before', updated_at from public.board_states;

-- The client sends its own time; a stale or far-future value must not end up in the row.
with written as (
  update public.board_states set data = '{"v": 1}', updated_at = '2000-01-01T00:00:00Z'
  where updated_at = (select updated_at from seen where step = 'before')
  returning updated_at)
insert into seen select 'first write', updated_at from written;
select ok((select updated_at from seen where step = 'first write') > (select updated_at from seen where step = 'before'),
  'a write that matches the last seen updated_at succeeds and moves updated_at forward, whatever the client sent');

with written as (
  update public.board_states set data = '{"v": 2}'
  where updated_at = (select updated_at from seen where step = 'first write')
  returning updated_at)
insert into seen select 'second write', updated_at from written;
select ok((select updated_at from seen where step = 'second write') > (select updated_at from seen where step = 'first write'),
  'a second write in the same transaction still gets a new updated_at');

select is_empty(
  $$update public.board_states set data = '{"v": "stale"}'
    where updated_at = (select updated_at from seen where step = 'first write') returning updated_at$$,
  'a write with a stale updated_at changes no row');
select is((select data ->> 'v' from public.board_states), '2', 'and leaves the newer workspace in place');

-- Backups ---------------------------------------------------------------------------------------

-- A device whose clock is far off sends a time far off, either way.
insert into public.board_backups (user_id, data, created_at) values
  ('aaaaaaaa-0000-4000-8000-00000000000a', '{"tag": "past"}', '1999-01-01T00:00:00Z'),
  ('aaaaaaaa-0000-4000-8000-00000000000a', '{"tag": "future"}', '2999-01-01T00:00:00Z');
select is((select array_agg(data ->> 'tag' order by data ->> 'tag') from public.board_backups where created_at = now()
  and data ? 'tag'), array['future', 'past'], 'a backup''s created_at is the time of the insert, not the client''s');
update public.board_backups set created_at = '1999-01-01T00:00:00Z';
select ok((select bool_and(created_at > '2000-01-01') from public.board_backups), 'and cannot be changed afterwards');

reset role;

-- Accounts --------------------------------------------------------------------------------------

delete from auth.users where id = 'aaaaaaaa-0000-4000-8000-00000000000a';
select is(
  (select count(*) from public.board_states) + (select count(*) from public.board_shares)
    + (select count(*) from public.board_share_comments) + (select count(*) from public.discord_conversation_messages),
  0::bigint, 'deleting an account deletes its rows');

select * from finish();
rollback;
