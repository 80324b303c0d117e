-- The intake service's Discord tables: out of reach of every API role, open to the service, and
-- keyed so that a server is claimed once per owner, a code is single-use and a post becomes at
-- most one card per owner.
begin;
\ir fixtures.psql

insert into public.discord_guild_claims (user_id, guild_id, discord_user_id)
  values ('aaaaaaaa-0000-4000-8000-00000000000a', '111', '555');
insert into public.discord_claim_codes (code_hash, user_id, guild_id, expires_at)
  values (repeat('a', 64), 'aaaaaaaa-0000-4000-8000-00000000000a', '111', now() + interval '10 minutes');
insert into public.discord_imported_posts (user_id, thread_id, config_id, board_id, card_id)
  select user_id, '777', id, board_id, 'card_7' from public.discord_channel_configs;

create temp table cases (who text, stmt text, expected text);
insert into cases
select w.who, format(s.stmt, t.tbl), case when w.who = 'service' then s.service else '42501' end
from unnest(array['discord_guild_claims', 'discord_claim_codes', 'discord_imported_posts']) as t (tbl)
cross join (values ('anon'), ('owner'), ('other'), ('service')) as w (who)
cross join (values
  ('select * from public.%I', 'rows 1'),
  ('update public.%I set user_id = user_id', 'rows 1'),
  ('delete from public.%I', 'rows 1')
) as s (stmt, service);
insert into cases values
  ('owner', $$insert into public.discord_guild_claims (user_id, guild_id, discord_user_id)
     values ('aaaaaaaa-0000-4000-8000-00000000000a', '999', '555')$$, '42501'),
  ('owner', $$insert into public.discord_claim_codes (code_hash, user_id, guild_id, expires_at)
     values (repeat('b', 64), 'aaaaaaaa-0000-4000-8000-00000000000a', '999', now() + interval '1 hour')$$, '42501'),
  ('service', $$insert into public.discord_guild_claims (user_id, guild_id, discord_user_id)
     values ('aaaaaaaa-0000-4000-8000-00000000000a', '111', '556')$$, '23505'),
  ('service', $$insert into public.discord_guild_claims (user_id, guild_id, discord_user_id)
     values ('bbbbbbbb-0000-4000-8000-00000000000b', '111', '556')$$, 'rows 1'),
  ('service', $$insert into public.discord_claim_codes (code_hash, user_id, guild_id, expires_at)
     values ('NOT-A-HASH', 'aaaaaaaa-0000-4000-8000-00000000000a', '111', now() + interval '1 hour')$$, '23514'),
  ('service', $$insert into public.discord_claim_codes (code_hash, user_id, guild_id, expires_at)
     values (repeat('c', 64), 'aaaaaaaa-0000-4000-8000-00000000000a', '111', now() - interval '1 second')$$, '23514'),
  ('service', $$insert into public.discord_imported_posts (user_id, thread_id, board_id, card_id)
     values ('aaaaaaaa-0000-4000-8000-00000000000a', '777', 'board_1', 'card_8')$$, '23505'),
  ('service', $$insert into public.discord_imported_posts (user_id, thread_id, board_id, card_id)
     values ('aaaaaaaa-0000-4000-8000-00000000000a', 'abc', 'board_1', 'card_8')$$, '23514');

select plan((select count(*)::int from cases) + 2);

select is(pg_temp.try_as(who, stmt), expected, format('%s: %s', who, regexp_replace(stmt, '\s+', ' ', 'g'))) from cases;

delete from public.discord_channel_configs;
select is((select count(*)::int from public.discord_imported_posts where config_id is null), 1,
  'an imported post outlives its connection, so a new connection skips it too');
delete from auth.users where id = 'aaaaaaaa-0000-4000-8000-00000000000a';
select is((select count(*)::int from public.discord_guild_claims), 0, 'claims go with the account');

select * from finish();
rollback;
