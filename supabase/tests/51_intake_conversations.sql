-- The threads the intake service relays conversations for: out of reach of every API role, one
-- row per owner and thread, gone with the connection, and a Discord message relayed once.
begin;
\ir fixtures.psql

insert into public.discord_conversation_threads (user_id, thread_id, config_id, board_id, card_id, visibility,
  last_message_id)
  select user_id, '777', id, board_id, 'card_1', 'private', '777' from public.discord_channel_configs;
insert into public.discord_conversation_messages (user_id, board_id, card_id, visibility, direction, body,
  discord_message_id)
  values ('aaaaaaaa-0000-4000-8000-00000000000a', 'board_1', 'card_1', 'private', 'inbound', 'Hi', '900');

create temp table cases (who text, stmt text, expected text);
insert into cases
select w.who, s.stmt, case when w.who = 'service' then s.service else '42501' end
from (values ('anon'), ('owner'), ('other'), ('service')) as w (who)
cross join (values
  ('select * from public.discord_conversation_threads', 'rows 1'),
  ('update public.discord_conversation_threads set last_message_id = ''778''', 'rows 1'),
  ('delete from public.discord_conversation_threads', 'rows 1')
) as s (stmt, service);
insert into cases values
  ('owner', $$insert into public.discord_conversation_threads (user_id, thread_id, board_id, card_id, visibility,
     last_message_id) values ('aaaaaaaa-0000-4000-8000-00000000000a', '888', 'board_1', 'card_2', 'public', '888')$$,
   '42501'),
  ('service', $$insert into public.discord_conversation_threads (user_id, thread_id, board_id, card_id, visibility,
     last_message_id) values ('aaaaaaaa-0000-4000-8000-00000000000a', '777', 'board_1', 'card_2', 'public', '777')$$,
   '23505'),
  ('service', $$insert into public.discord_conversation_threads (user_id, thread_id, board_id, card_id, visibility,
     last_message_id) values ('aaaaaaaa-0000-4000-8000-00000000000a', '1/2', 'board_1', 'card_2', 'public', '1')$$,
   '23514'),
  ('service', $$insert into public.discord_conversation_threads (user_id, thread_id, board_id, card_id, visibility,
     last_message_id) values ('aaaaaaaa-0000-4000-8000-00000000000a', '889', 'board_1', 'card_2', 'secret', '889')$$,
   '23514'),
  ('service', $$insert into public.discord_conversation_messages (user_id, board_id, card_id, visibility, direction,
     body, discord_message_id) values ('aaaaaaaa-0000-4000-8000-00000000000a', 'board_1', 'card_1', 'private',
     'inbound', 'Hi again', '900')$$, '23505'),
  ('service', $$insert into public.discord_conversation_messages (user_id, board_id, card_id, visibility, direction,
     body, discord_message_id) values ('bbbbbbbb-0000-4000-8000-00000000000b', 'board_1', 'card_1', 'private',
     'inbound', 'Hi', '900')$$, 'rows 1'),
  ('service', $$insert into public.discord_conversation_messages (user_id, board_id, card_id, visibility, direction,
     body, discord_message_id) values ('aaaaaaaa-0000-4000-8000-00000000000a', 'board_1', 'card_1', 'private',
     'inbound', 'Hi', 'x1')$$, '23514'),
  ('owner', $$update public.discord_conversation_messages set discord_message_id = '901'$$, '42501');

select plan((select count(*)::int from cases) + 1);

select is(pg_temp.try_as(who, stmt), expected, format('%s: %s', who, regexp_replace(stmt, '\s+', ' ', 'g'))) from cases;

delete from public.discord_channel_configs;
select is((select count(*)::int from public.discord_conversation_threads), 0,
  'a removed connection''s threads are no longer read');

select * from finish();
rollback;
