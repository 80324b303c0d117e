-- The Discord threads the intake service relays conversations for: every ticket and forum post it
-- has verified to sit in a channel of one of the owner's claimed connections, with how far it has
-- read each one. The service posts only into these threads (or posts it imported itself) and
-- polls them for the reporters' replies.
--
-- Only the intake service reads and writes the table, with a role that bypasses row-level
-- security; the API roles hold no rights on it.

create table public.discord_conversation_threads (
  user_id uuid not null references auth.users (id) on delete cascade,
  thread_id text not null check (thread_id ~ '^[0-9]{1,32}$'),
  config_id uuid references public.discord_channel_configs (id) on delete cascade,
  board_id text not null check (length(board_id) <= 200),
  card_id text not null check (length(card_id) <= 200),
  visibility text not null check (visibility in ('private', 'public')),
  -- the newest Discord message already relayed (or the thread's own id before any)
  last_message_id text not null check (last_message_id ~ '^[0-9]{1,32}$'),
  polled_at timestamptz,
  registered_at timestamptz not null default now(),
  primary key (user_id, thread_id)
);
create index discord_conversation_threads_polled_idx on public.discord_conversation_threads (polled_at nulls first);
comment on table public.discord_conversation_threads is
  'Discord tickets and forum posts of the owner''s cards that the intake service verified and polls '
  'for replies, with the last relayed message id.';
alter table public.discord_conversation_threads enable row level security;
revoke all on table public.discord_conversation_threads from anon, authenticated;

-- A Discord message is relayed once, however often or by however many instances a thread is read.
alter table public.discord_conversation_messages add column discord_message_id text
  check (discord_message_id ~ '^[0-9]{1,32}$');
create unique index discord_conversation_messages_discord_message_idx
  on public.discord_conversation_messages (user_id, discord_message_id);
