-- The table privileges each API role holds, whatever the policies: the matrix of every table the
-- API reaches, then what a signed-in or anonymous caller tries with the rights policies cannot
-- guard (TRUNCATE, TRIGGER, REFERENCES).
begin;
\ir fixtures.psql

create temp table expected_rights (tbl regclass, who text, rights text);
insert into expected_rights
select ('public.' || t)::regclass, 'authenticated',
  case t
    when 'board_share_comments' then 'SELECT,DELETE'
    -- its owner may update read_at only: a column right, not a table right
    when 'discord_conversation_messages' then 'SELECT,DELETE'
    else 'SELECT,INSERT,UPDATE,DELETE'
  end
from unnest(array['user_profiles', 'board_states', 'board_revisions', 'board_backups', 'board_card_archive',
  'board_shares', 'board_share_comments', 'discord_channel_configs', 'discord_conversation_messages']) as t
union all
select ('public.' || t)::regclass, 'anon', ''
from unnest(array['user_profiles', 'board_states', 'board_revisions', 'board_backups', 'board_card_archive',
  'board_shares', 'board_share_comments', 'discord_channel_configs', 'discord_conversation_messages']) as t
union all
-- the intake service's own tables: no API role reaches them
select ('public.' || t)::regclass, r, ''
from unnest(array['discord_guild_claims', 'discord_claim_codes', 'discord_imported_posts',
  'discord_conversation_threads']) as t
cross join unnest(array['anon', 'authenticated']) as r
union all
-- sealed personal AI keys: the intake service's alone
select 'public.intake_ai_keys'::regclass, r, '' from unnest(array['anon', 'authenticated']) as r
union all
select t::regclass, r, 'SELECT,INSERT,UPDATE,DELETE'
from unnest(array['storage.objects', 'storage.buckets']) as t cross join unnest(array['anon', 'authenticated']) as r;

select plan((select count(*)::int from expected_rights) + 8);

select is(
  (select string_agg(p, ',' order by o) from unnest(array['SELECT', 'INSERT', 'UPDATE', 'DELETE', 'TRUNCATE',
     'REFERENCES', 'TRIGGER']) with ordinality as x (p, o) where has_table_privilege(who, tbl, p)),
  nullif(rights, ''), format('%s on %s: %s', who, tbl, coalesce(nullif(rights, ''), 'nothing')))
from expected_rights
order by tbl::text, who;

select is(
  (select array_agg(c.oid::regclass::text order by 1) from pg_class c
   where c.relnamespace = 'public'::regnamespace and c.relkind = 'r'
     and c.oid not in (select tbl from expected_rights)),
  null, 'the matrix covers every table in public');

-- A table made after the migrations starts without the rights either.
create table public.made_later (id int);
select is(
  (select array_agg(p order by p) from unnest(array['TRUNCATE', 'REFERENCES', 'TRIGGER']) as p
   where has_table_privilege('authenticated', 'public.made_later', p) or has_table_privilege('anon', 'public.made_later', p)),
  null, 'a later table grants no TRUNCATE, REFERENCES or TRIGGER to the API roles');
drop table public.made_later;

select is(pg_temp.try_as(who, stmt), '42501', format('%s: %s', who, stmt))
from (values
  ('other', 'truncate public.board_states'),
  ('owner', 'truncate public.board_revisions'),
  ('anon', 'truncate storage.objects'),
  ('other', 'truncate storage.objects'),
  ('other', 'create trigger spy before update on public.board_states for each row execute function suppress_redundant_updates_trigger()')
) as attempts (who, stmt);
select is((select count(*)::int from public.board_states), 1, 'the owner''s workspace row is still there');

select * from finish();
rollback;
