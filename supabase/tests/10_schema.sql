-- The shape the front end and the services rely on: the tables with the columns they read and
-- write, their keys and conflict keys, row-level security and a comment on every table, ownership
-- tied to auth.users, the functions the API roles can reach, the bucket and the publication.
begin;
select plan(18);

create temp table expected_columns (tbl text primary key, cols text[]);
insert into expected_columns values
  ('user_profiles', '{user_id,username,created_at,updated_at}'),
  ('board_states', '{user_id,data,updated_at}'),
  ('board_revisions', '{id,user_id,board_id,data,created_at,updated_at}'),
  ('board_backups', '{id,user_id,data,created_at}'),
  ('board_card_archive', '{user_id,board_id,card_id,stage_id,data,archived_at}'),
  ('board_shares', '{user_id,board_id,board_name,mode,token_hash,snapshot,enabled,updated_at}'),
  ('board_share_comments', '{id,user_id,board_id,card_id,author_name,body,created_at,share_id}'),
  ('discord_channel_configs', '{id,user_id,guild_id,report_channel_id,ticket_channel_id,forum_channel_id,board_id,
    triage_stage_id,form_type,intake_mode,import_days,import_all,excluded_tag_name,auto_import_enabled,
    auto_import_minutes,staff_channel_id,reviewer_role_id,conversation_sync_enabled,auto_review_on_reply,
    notify_forum_comments,daily_digest_enabled,notify_on_ship,intake_title_label,intake_version_label,
    intake_details_label,intake_steps_label,handled_tag_name,enabled,updated_at,created_at,last_import_at}'),
  ('discord_conversation_messages', '{id,user_id,board_id,card_id,visibility,direction,author_name,body,
    attachments,discord_created_at,created_at,read_at,discord_message_id}'),
  ('discord_guild_claims', '{user_id,guild_id,discord_user_id,claimed_at}'),
  ('discord_claim_codes', '{code_hash,user_id,guild_id,expires_at,created_at}'),
  ('discord_imported_posts', '{user_id,thread_id,config_id,board_id,card_id,imported_at}'),
  ('discord_conversation_threads', '{user_id,thread_id,config_id,board_id,card_id,visibility,last_message_id,
    polled_at,registered_at}'),
  ('intake_ai_keys', '{user_id,sealed_key,key_hint,model,created_at,updated_at}');

select tables_are('public', array(select tbl from expected_columns), 'public holds exactly the project''s tables');

select is(
  (select array_agg(e.tbl || '.' || c order by e.tbl, c)
   from expected_columns e cross join unnest(e.cols) as c
   where not exists (select 1 from information_schema.columns ic
                     where ic.table_schema = 'public' and ic.table_name = e.tbl and ic.column_name = c)),
  null, 'every column the front end reads or writes exists');

select is(
  (select array_agg(relname::text order by relname) from pg_class
   where relnamespace = 'public'::regnamespace and relkind = 'r' and not relrowsecurity),
  null, 'row-level security is on for every table');
select is(
  (select array_agg(relname::text order by relname) from pg_class
   where relnamespace = 'public'::regnamespace and relkind = 'r' and obj_description(oid, 'pg_class') is null),
  null, 'every table has a comment');
select is(
  (select array_agg(e.tbl order by e.tbl) from expected_columns e
   where not exists (
     select 1 from pg_constraint k
     join pg_attribute a on a.attrelid = k.conrelid and a.attnum = k.conkey[1]
     where k.conrelid = ('public.' || e.tbl)::regclass and k.contype = 'f' and a.attname = 'user_id'
       and k.confrelid = 'auth.users'::regclass and k.confdeltype = 'c')),
  null, 'every user_id references auth.users and goes with the account');

-- The keys the client's upserts name as their conflict targets.
select col_is_pk('public', 'user_profiles', array['user_id'], 'user_profiles: one row per account');
select col_is_pk('public', 'board_states', array['user_id'], 'board_states: one row per account');
select col_is_pk('public', 'board_revisions', array['id'], 'board_revisions: keyed by revision id');
select col_is_pk('public', 'board_card_archive', array['user_id', 'board_id', 'card_id'], 'board_card_archive: owner, board, card');
select col_is_pk('public', 'board_shares', array['user_id', 'board_id'], 'board_shares: owner and share id');
select col_is_unique('public', 'discord_channel_configs', array['guild_id', 'report_channel_id'],
  'discord_channel_configs: one connection per Discord channel');

select is(
  (select array_agg(p.oid::regprocedure::text order by p.oid::regprocedure::text) from pg_proc p
   where p.pronamespace in ('public'::regnamespace, 'private'::regnamespace)
     and has_function_privilege(r, p.oid, 'execute')),
  allowed, r || ' may execute ' || array_to_string(allowed, ', ') || ' and nothing else')
from (values
  ('anon', array['get_shared_board(text)', 'submit_shared_comment(text,text,text,text)']),
  ('authenticated', array['board_backup_due()', 'get_shared_board(text)', 'submit_shared_comment(text,text,text,text)'])
) as rights (r, allowed);
select is(
  (select array_agg(p.proname::text order by 1) from pg_proc p
   where p.pronamespace in ('public'::regnamespace, 'private'::regnamespace)
     and not coalesce('search_path=""' = any (p.proconfig), false)),
  null, 'every function pins an empty search_path');
select is(
  (select array_agg(p.proname::text order by p.proname) from pg_proc p
   where p.pronamespace in ('public'::regnamespace, 'private'::regnamespace) and p.prosecdef),
  array['get_shared_board', 'prune_board_backups', 'submit_shared_comment'],
  'only the share functions and backup pruning run with their owner''s rights');

select results_eq(
  $$select public, file_size_limit, allowed_mime_types from storage.buckets where id = 'board-attachments'$$,
  $$values (false, 10485760::bigint, array['image/png', 'image/jpeg', 'image/webp', 'image/gif'])$$,
  'the attachment bucket is private and takes images up to 10 MiB');

select is(
  (select array_agg(tablename::text order by tablename) from pg_publication_tables where pubname = 'supabase_realtime'),
  array['board_revisions', 'board_share_comments', 'board_states', 'discord_conversation_messages'],
  'realtime publishes the four tables the front end subscribes to');
select is(
  (select array_agg(relname::text order by relname) from pg_class
   where relnamespace = 'public'::regnamespace and relreplident = 'f'),
  array['board_revisions', 'board_share_comments', 'discord_conversation_messages'],
  'deletes carry the whole old row (user_id, board_id) where the key alone lacks it');

select * from finish();
rollback;
