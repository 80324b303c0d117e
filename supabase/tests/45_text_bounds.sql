-- Every text column is bounded: each has a check constraint, and each bound holds at its edge
-- (the longest value is stored, one character more is refused with 23514).
begin;
\ir fixtures.psql

create temp table bounds (tbl text, col text, max int);
insert into bounds values
  ('board_revisions', 'id', 200),
  ('board_revisions', 'board_id', 200),
  ('board_card_archive', 'board_id', 200),
  ('board_card_archive', 'card_id', 200),
  ('board_card_archive', 'stage_id', 300),
  ('board_shares', 'board_id', 500),
  ('board_shares', 'board_name', 200),
  ('board_share_comments', 'board_id', 500),
  ('board_share_comments', 'card_id', 200),
  ('board_share_comments', 'author_name', 80),
  ('board_share_comments', 'body', 2000),
  ('board_share_comments', 'share_id', 500),
  ('discord_channel_configs', 'board_id', 200),
  ('discord_channel_configs', 'triage_stage_id', 200),
  ('discord_channel_configs', 'excluded_tag_name', 100),
  ('discord_channel_configs', 'handled_tag_name', 100),
  ('discord_channel_configs', 'intake_title_label', 45),
  ('discord_conversation_messages', 'board_id', 200),
  ('discord_conversation_messages', 'card_id', 200),
  ('discord_conversation_messages', 'author_name', 200),
  ('discord_conversation_messages', 'body', 16000);

select plan(1 + 2 * (select count(*)::int from bounds));

select is(
  (select array_agg(c.table_name || '.' || c.column_name order by 1) from information_schema.columns c
   where c.table_schema = 'public' and c.data_type = 'text'
     and not exists (
       select 1 from pg_constraint k
       join pg_attribute a on a.attrelid = k.conrelid and a.attnum = any (k.conkey)
       where k.conrelid = format('public.%I', c.table_name)::regclass and k.contype = 'c'
         and a.attname = c.column_name)),
  null, 'every text column in public has a check constraint');

-- As the service role, so that the owner's fixture row is written whatever the table's policies.
select is(pg_temp.try_as('service', format('update public.%I set %I = repeat(%L, %s) where user_id = %L',
    tbl, col, 'é', max + extra, 'aaaaaaaa-0000-4000-8000-00000000000a')),
  case when extra = 0 then 'rows 1' else '23514' end,
  format('%s.%s: %s characters %s', tbl, col, max + extra, case when extra = 0 then 'stored' else 'refused' end))
from bounds cross join (values (0), (1)) as e (extra)
order by tbl, col, extra;

select * from finish();
rollback;
