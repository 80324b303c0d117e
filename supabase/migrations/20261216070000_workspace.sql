-- The signed-in user's workspace in the cloud: the profile with its unique username, the synced
-- workspace row, per-board revision history, daily backups and the card archive ("cold storage").
--
-- Every table here belongs to one user through `user_id`. The front end filters every query on it,
-- but the policies are what confine a user: each owner reads and writes only their own rows,
-- anonymous callers reach none of them, and trusted back ends use service_role. This migration
-- also sets up what the later ones share: the `private` schema for helpers that no API role may
-- call, and no execute right for PUBLIC on functions created from here on.

alter default privileges revoke execute on functions from public;

create schema if not exists private;
revoke all on schema private from public;
comment on schema private is 'Helpers of the migrations and the database functions; not reachable through the API.';

-- Enables row-level security on an owner-keyed table, takes every right away from anonymous
-- callers and adds one policy per command that lets a signed-in user act on the rows whose
-- user_id is theirs (for insert and update, also only write such rows).
create function private.add_owner_policies(target regclass, commands text[]) returns void
language plpgsql
set search_path = ''
as $$
declare
  command text;
  own constant text := 'user_id = (select auth.uid())';
begin
  execute format('alter table %s enable row level security', target);
  execute format('revoke all on table %s from anon', target);
  foreach command in array commands loop
    if command not in ('select', 'insert', 'update', 'delete') then
      raise exception 'unknown policy command %', command;
    end if;
    execute format('create policy %I on %s for %s to authenticated %s', 'owners ' || command, target, command,
      case command
        when 'insert' then format('with check (%s)', own)
        when 'update' then format('using (%s) with check (%s)', own, own)
        else format('using (%s)', own)
      end);
  end loop;
end
$$;
revoke all on function private.add_owner_policies(regclass, text[]) from public;

-- user_profiles -------------------------------------------------------------------------------

create table public.user_profiles (
  user_id uuid primary key references auth.users (id) on delete cascade,
  username text not null check (username ~ '^[A-Za-z0-9][A-Za-z0-9_-]{2,23}$'),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
-- "Alice" and "alice" are the same name; a clash is the unique violation 23505 the client reports.
create unique index user_profiles_username_key on public.user_profiles (lower(username));
comment on table public.user_profiles is
  'One row per account with its username, unique across accounts regardless of letter case.';
select private.add_owner_policies('public.user_profiles', '{select,insert,update,delete}');

-- board_states --------------------------------------------------------------------------------

create table public.board_states (
  user_id uuid primary key references auth.users (id) on delete cascade,
  data jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
comment on table public.board_states is
  'The synced workspace, one row per account. updated_at is set by the database on every write, '
  'so a device can update "where updated_at = what I last saw" and learn from an empty result '
  'that another device wrote in between.';
select private.add_owner_policies('public.board_states', '{select,insert,update,delete}');

-- The client sends its own clock's time; the database's value wins, and it always moves forward
-- (at least one microsecond past the previous value), so two writes can never leave the same
-- updated_at behind and a stale compare-and-swap can never match.
create function private.advance_updated_at() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if tg_op = 'UPDATE' then
    new.updated_at := greatest(clock_timestamp(), old.updated_at + interval '1 microsecond');
  else
    new.updated_at := clock_timestamp();
  end if;
  return new;
end
$$;
revoke all on function private.advance_updated_at() from public;

create trigger board_states_advance_updated_at before insert or update on public.board_states
  for each row execute function private.advance_updated_at();

-- board_revisions -----------------------------------------------------------------------------

create table public.board_revisions (
  id text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  board_id text not null,
  data jsonb not null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index board_revisions_owner_board_idx on public.board_revisions (user_id, board_id, updated_at desc);
comment on table public.board_revisions is
  'Revision history of each board, one row per revision; written by upsert on id and read newest first.';
select private.add_owner_policies('public.board_revisions', '{select,insert,update,delete}');

-- board_backups -------------------------------------------------------------------------------

create table public.board_backups (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  data jsonb not null,
  created_at timestamptz not null default now()
);
create index board_backups_owner_created_idx on public.board_backups (user_id, created_at desc);
comment on table public.board_backups is
  'Daily snapshots of the workspace, kept 30 days by the client; created_at is the time of the insert.';
select private.add_owner_policies('public.board_backups', '{select,insert,update,delete}');

-- The age of the newest backup decides when the next one is taken, so its time comes from the
-- database and never changes afterwards.
create function private.keep_created_at() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if tg_op = 'UPDATE' then
    new.created_at := old.created_at;
  else
    new.created_at := now();
  end if;
  return new;
end
$$;
revoke all on function private.keep_created_at() from public;

create trigger board_backups_keep_created_at before insert or update on public.board_backups
  for each row execute function private.keep_created_at();

-- board_card_archive --------------------------------------------------------------------------

create table public.board_card_archive (
  user_id uuid not null references auth.users (id) on delete cascade,
  board_id text not null,
  card_id text not null,
  stage_id text not null,
  data jsonb not null,
  archived_at timestamptz not null default now(),
  primary key (user_id, board_id, card_id)
);
create index board_card_archive_owner_board_archived_idx
  on public.board_card_archive (user_id, board_id, archived_at desc);
comment on table public.board_card_archive is
  'Cards moved out of the live workspace: archived triage stages and recently deleted cards, one row '
  'per owner, board and card, restorable.';
select private.add_owner_policies('public.board_card_archive', '{select,insert,update,delete}');
