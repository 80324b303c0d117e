-- Who may do what: {anonymous, owner, another user} x {select, insert, update, delete} on every
-- owner table and on the attachment bucket's objects, then the ways a user could reach into
-- another's rows through keys, upserts and paths, and what the intake service may write.
begin;
\ir fixtures.psql

create temp table cases (subject text, who text, op text, stmt text, expected text);

-- Every statement addresses the owner's fixture row; inserts and upserts claim the owner's id.
with statements (tbl, op, stmt) as (values
  ('user_profiles', 'insert', $$insert into public.user_profiles (user_id, username) values (%1$L, 'owner2')
     on conflict (user_id) do update set username = excluded.username$$),
  ('board_states', 'insert', $$insert into public.board_states (user_id, data) values (%1$L, '{}')
     on conflict (user_id) do update set data = excluded.data$$),
  ('board_revisions', 'insert', $$insert into public.board_revisions (id, user_id, board_id, data)
     values ('rev_2', %1$L, 'board_1', '{}') on conflict (id) do update set data = excluded.data$$),
  ('board_backups', 'insert', $$insert into public.board_backups (user_id, data) values (%1$L, '{}')$$),
  ('board_card_archive', 'insert', $$insert into public.board_card_archive (user_id, board_id, card_id, stage_id, data)
     values (%1$L, 'board_1', 'card_8', 'noise', '{}') on conflict (user_id, board_id, card_id) do update set data = excluded.data$$),
  ('board_shares', 'insert', $$insert into public.board_shares (user_id, board_id, mode, token_hash, snapshot)
     values (%1$L, 'board_2', 'read', repeat('c', 64), '{}') on conflict (user_id, board_id) do update set snapshot = excluded.snapshot$$),
  ('board_share_comments', 'insert', $$insert into public.board_share_comments (user_id, board_id, card_id, author_name, body)
     values (%1$L, 'board_1', 'card_1', 'Me', 'Forged')$$),
  ('discord_channel_configs', 'insert', $$insert into public.discord_channel_configs (user_id, guild_id, report_channel_id, board_id)
     values (%1$L, '111', '333', 'board_1') on conflict (guild_id, report_channel_id) do update set board_id = excluded.board_id$$),
  ('discord_conversation_messages', 'insert', $$insert into public.discord_conversation_messages
     (user_id, board_id, card_id, visibility, direction) values (%1$L, 'board_1', 'card_1', 'public', 'inbound')$$),
  ('user_profiles', 'update', 'update public.user_profiles set updated_at = now() where user_id = %1$L'),
  ('board_states', 'update', $$update public.board_states set data = '{}' where user_id = %1$L$$),
  ('board_revisions', 'update', $$update public.board_revisions set data = '{}' where user_id = %1$L$$),
  ('board_backups', 'update', $$update public.board_backups set data = '{}' where user_id = %1$L$$),
  ('board_card_archive', 'update', $$update public.board_card_archive set stage_id = 'resolved' where user_id = %1$L$$),
  ('board_shares', 'update', 'update public.board_shares set enabled = false where user_id = %1$L'),
  ('board_share_comments', 'update', $$update public.board_share_comments set body = 'Edited' where user_id = %1$L$$),
  ('discord_channel_configs', 'update', 'update public.discord_channel_configs set enabled = false where user_id = %1$L'),
  ('discord_conversation_messages', 'update', 'update public.discord_conversation_messages set read_at = now() where user_id = %1$L')
), tables (tbl) as (select distinct tbl from statements)
insert into cases (subject, who, op, stmt, expected)
select t.tbl, w.who, o.op,
  format(coalesce(s.stmt, case o.op
    when 'select' then 'select * from public.%2$I where user_id = %1$L'
    when 'delete' then 'delete from public.%2$I where user_id = %1$L' end),
    'aaaaaaaa-0000-4000-8000-00000000000a', t.tbl),
  case
    when w.who = 'anon' then '42501'
    -- written only by submit_shared_comment and by the intake service
    when o.op = 'insert' and t.tbl in ('board_share_comments', 'discord_conversation_messages') then '42501'
    when o.op = 'update' and t.tbl = 'board_share_comments' then '42501'
    when o.op = 'insert' and w.who = 'other' then '42501'
    when w.who = 'other' then 'rows 0'
    else 'rows 1'
  end
from tables t
cross join (values ('anon'), ('owner'), ('other')) as w (who)
cross join (values ('select'), ('insert'), ('update'), ('delete')) as o (op)
left join statements s on s.tbl = t.tbl and s.op = o.op;

-- The bucket: anonymous callers hold the platform's table rights but no policy, so they see and
-- change nothing there rather than failing.
insert into cases (subject, who, op, stmt, expected)
select 'storage.objects', w.who, o.op, o.stmt,
  case
    when o.op = 'insert' and w.who <> 'owner' then '42501'
    when w.who = 'owner' then 'rows 1'
    else 'rows 0'
  end
from (values ('anon'), ('owner'), ('other')) as w (who)
cross join (values
  ('select', $$select * from storage.objects where name = 'aaaaaaaa-0000-4000-8000-00000000000a/board_1/attachment_1.png'$$),
  ('insert', $$insert into storage.objects (bucket_id, name) values ('board-attachments', 'aaaaaaaa-0000-4000-8000-00000000000a/board_1/attachment_2.webp')$$),
  ('update', $$update storage.objects set metadata = '{}' where name = 'aaaaaaaa-0000-4000-8000-00000000000a/board_1/attachment_1.png'$$),
  ('delete', $$delete from storage.objects where name = 'aaaaaaaa-0000-4000-8000-00000000000a/board_1/attachment_1.png'$$)
) as o (op, stmt);

-- Sealed personal AI keys: no caller of the API reaches them, not even their owner; the service does.
insert into public.intake_ai_keys (user_id, sealed_key, key_hint, model)
  values ('aaaaaaaa-0000-4000-8000-00000000000a', 'c2VhbGVk', 'abcd', 'gpt-5-mini');
insert into cases (subject, who, op, stmt, expected)
select 'intake_ai_keys', w.who, o.op, o.stmt, '42501'
from (values ('anon'), ('owner'), ('other')) as w (who)
cross join (values
  ('select', $$select * from public.intake_ai_keys where user_id = 'aaaaaaaa-0000-4000-8000-00000000000a'$$),
  ('insert', $$insert into public.intake_ai_keys (user_id, sealed_key, key_hint, model)
     values ('bbbbbbbb-0000-4000-8000-00000000000b', 'x', 'x', 'm')$$),
  ('update', $$update public.intake_ai_keys set model = 'm' where user_id = 'aaaaaaaa-0000-4000-8000-00000000000a'$$),
  ('delete', $$delete from public.intake_ai_keys where user_id = 'aaaaaaaa-0000-4000-8000-00000000000a'$$)
) as o (op, stmt);

-- Reaching across: keys, upserts, reassignment, the service role.
insert into cases (subject, who, op, stmt, expected) values
  ('board_revisions', 'other', 'upsert onto the owner''s revision id',
   $$insert into public.board_revisions (id, user_id, board_id, data) values ('rev_1', 'bbbbbbbb-0000-4000-8000-00000000000b', 'b', '{}')
     on conflict (id) do update set data = excluded.data$$, '42501'),
  ('discord_channel_configs', 'other', 'upsert onto the owner''s channel',
   $$insert into public.discord_channel_configs (user_id, guild_id, report_channel_id, board_id)
     values ('bbbbbbbb-0000-4000-8000-00000000000b', '111', '222', 'mine') on conflict (guild_id, report_channel_id) do update set board_id = excluded.board_id$$, '42501'),
  ('board_states', 'owner', 'hand the row to another user',
   $$update public.board_states set user_id = 'bbbbbbbb-0000-4000-8000-00000000000b'$$, '42501'),
  ('board_states', 'other', 'insert a row of one''s own',
   $$insert into public.board_states (user_id, data) values ('bbbbbbbb-0000-4000-8000-00000000000b', '{}')$$, 'rows 1'),
  ('discord_conversation_messages', 'owner', 'rewrite a relayed message',
   $$update public.discord_conversation_messages set body = 'Forged'$$, '42501'),
  ('discord_conversation_messages', 'service', 'relay a message',
   $$insert into public.discord_conversation_messages (user_id, board_id, card_id, visibility, direction)
     values ('aaaaaaaa-0000-4000-8000-00000000000a', 'board_1', 'card_1', 'public', 'inbound')$$, 'rows 1'),
  ('discord_channel_configs', 'service', 'stamp an import',
   'update public.discord_channel_configs set last_import_at = now()', 'rows 1'),
  ('board_share_comments', 'service', 'read every owner''s comments', 'select * from public.board_share_comments', 'rows 1'),
  ('intake_ai_keys', 'service', 'read a sealed key', 'select * from public.intake_ai_keys', 'rows 1');

-- Object paths: "{own id}/{board}/{attachment}.{image extension}" in the private bucket, nothing else.
insert into storage.buckets (id, name) values ('elsewhere', 'elsewhere');
insert into cases (subject, who, op, stmt, expected)
select 'storage.objects', 'owner', 'insert ' || bucket || ':' || path,
  format('insert into storage.objects (bucket_id, name) values (%L, %L)', bucket, replace(path, 'OWN', 'aaaaaaaa-0000-4000-8000-00000000000a')),
  expected
from (values
  ('board-attachments', 'OWN/board_1/attachment_3.gif', 'rows 1'),
  ('board-attachments', 'OWN/board_1/attachment_3.jpeg', 'rows 1'),
  ('board-attachments', 'OWN/attachment_3.png', '42501'),
  ('board-attachments', 'OWN/board_1/deeper/attachment_3.png', '42501'),
  ('board-attachments', 'OWN/../attachment_3.png', '42501'),
  ('board-attachments', 'OWN/board_1/attachment_3.svg', '42501'),
  ('board-attachments', 'OWN/board_1/attachment_3.png.html', '42501'),
  ('board-attachments', 'bbbbbbbb-0000-4000-8000-00000000000b/board_1/attachment_3.png', '42501'),
  ('board-attachments', 'x/OWN/board_1/attachment_3.png', '42501'),
  ('elsewhere', 'OWN/board_1/attachment_3.png', '42501')
) as p (bucket, path, expected);
insert into cases (subject, who, op, stmt, expected) values
  ('storage.objects', 'owner', 'move an image out of the own folder',
   $$update storage.objects set name = 'bbbbbbbb-0000-4000-8000-00000000000b/board_1/attachment_1.png'$$, '42501');

select plan((select count(*)::int from cases));
select is(pg_temp.try_as(who, stmt), expected, format('%s: %s %s', subject, who, op))
from cases
order by subject, op, who;
select * from finish();
rollback;
