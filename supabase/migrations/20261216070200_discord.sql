-- The Discord bridge: channel connections the owner sets up, and the Discord messages the intake
-- service relays onto cards.
--
-- The intake service reads connections and writes messages with the service role, which bypasses
-- row-level security; the owner manages connections and may only read, mark read and delete the
-- relayed messages, never write them.

-- discord_channel_configs ---------------------------------------------------------------------

create table public.discord_channel_configs (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  guild_id text not null check (guild_id ~ '^[0-9]{1,32}$'),
  -- the report channel id, or "forum_import_" and the forum channel id for a forum import
  report_channel_id text not null check (report_channel_id ~ '^(forum_import_)?[0-9]{1,32}$'),
  ticket_channel_id text check (ticket_channel_id ~ '^[0-9]{0,32}$'),
  forum_channel_id text check (forum_channel_id ~ '^[0-9]{0,32}$'),
  board_id text not null,
  triage_stage_id text not null default 'raw',
  form_type text not null default 'bug' check (form_type in ('bug', 'suggestion')),
  intake_mode text not null default 'panel' check (intake_mode in ('panel', 'forum_import')),
  import_days integer not null default 30 check (import_days between 1 and 3650),
  import_all boolean not null default false,
  excluded_tag_name text not null default '',
  auto_import_enabled boolean not null default false,
  auto_import_minutes integer not null default 5 check (auto_import_minutes between 1 and 1440),
  staff_channel_id text check (staff_channel_id ~ '^[0-9]{0,32}$'),
  reviewer_role_id text check (reviewer_role_id ~ '^[0-9]{0,32}$'),
  conversation_sync_enabled boolean not null default true,
  auto_review_on_reply boolean not null default true,
  notify_forum_comments boolean not null default true,
  daily_digest_enabled boolean not null default true,
  notify_on_ship boolean not null default true,
  intake_title_label text not null default '' check (length(intake_title_label) <= 45),
  intake_version_label text not null default '' check (length(intake_version_label) <= 45),
  intake_details_label text not null default '' check (length(intake_details_label) <= 45),
  intake_steps_label text not null default '' check (length(intake_steps_label) <= 45),
  handled_tag_name text not null default 'Tracked',
  enabled boolean not null default true,
  last_import_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  -- One Discord channel feeds one board: saving a connection for the same channel again updates
  -- it, and another account cannot take it over (its upsert fails the update policy).
  unique (guild_id, report_channel_id)
);
create index discord_channel_configs_owner_created_idx on public.discord_channel_configs (user_id, created_at);
comment on table public.discord_channel_configs is
  'Discord channels linked to a board: panel intake or forum import, with the conversation-bridge '
  'options; managed by the owner, read and stamped (last_import_at) by the intake service.';
select private.add_owner_policies('public.discord_channel_configs', '{select,insert,update,delete}');

-- discord_conversation_messages ---------------------------------------------------------------

create table public.discord_conversation_messages (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  board_id text not null,
  card_id text not null,
  visibility text not null check (visibility in ('private', 'public')),
  direction text not null check (direction in ('inbound', 'outbound')),
  author_name text not null default '',
  body text not null default '',
  attachments jsonb not null default '[]'::jsonb check (jsonb_typeof(attachments) = 'array'),
  discord_created_at timestamptz,
  created_at timestamptz not null default now(),
  read_at timestamptz
);
create index discord_conversation_messages_owner_board_card_idx
  on public.discord_conversation_messages (user_id, board_id, card_id, created_at desc);
create index discord_conversation_messages_unread_idx
  on public.discord_conversation_messages (user_id, board_id) where direction = 'inbound' and read_at is null;
comment on table public.discord_conversation_messages is
  'Discord ticket and forum messages about a card, relayed by the intake service; the owner reads '
  'them and marks them read.';
select private.add_owner_policies('public.discord_conversation_messages', '{select,update,delete}');
-- Only the intake service writes messages; the owner may change nothing but read_at.
revoke insert, update on table public.discord_conversation_messages from authenticated;
grant update (read_at) on table public.discord_conversation_messages to authenticated;
