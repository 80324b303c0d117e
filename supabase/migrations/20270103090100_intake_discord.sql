-- What the intake service keeps for the Discord bridge: which Discord servers an owner has proven
-- to administer, the one-time codes that prove it, and which forum posts became cards.
--
-- Only the intake service reads and writes these tables, with a role that bypasses row-level
-- security; the API roles hold no rights on them at all, so a signed-in user can neither forge a
-- claim nor read another owner's codes.

-- discord_guild_claims ------------------------------------------------------------------------

create table public.discord_guild_claims (
  user_id uuid not null references auth.users (id) on delete cascade,
  guild_id text not null check (guild_id ~ '^[0-9]{1,32}$'),
  -- the server administrator who ran /tambry-link for this owner
  discord_user_id text not null check (discord_user_id ~ '^[0-9]{1,32}$'),
  claimed_at timestamptz not null default now(),
  primary key (user_id, guild_id)
);
comment on table public.discord_guild_claims is
  'Discord servers an owner has claimed through /tambry-link run by a server administrator; the '
  'intake service acts on a channel connection only in a claimed server.';
alter table public.discord_guild_claims enable row level security;

-- discord_claim_codes -------------------------------------------------------------------------

create table public.discord_claim_codes (
  -- SHA-256 hex of the code: the code itself is shown once and stored nowhere
  code_hash text primary key check (code_hash ~ '^[0-9a-f]{64}$'),
  user_id uuid not null references auth.users (id) on delete cascade,
  guild_id text not null check (guild_id ~ '^[0-9]{1,32}$'),
  expires_at timestamptz not null,
  created_at timestamptz not null default now(),
  check (expires_at > created_at)
);
create index discord_claim_codes_owner_guild_idx on public.discord_claim_codes (user_id, guild_id);
comment on table public.discord_claim_codes is
  'One-time codes (hashed, ten minutes) an owner gives /tambry-link to claim a Discord server.';
alter table public.discord_claim_codes enable row level security;

-- discord_imported_posts ----------------------------------------------------------------------

create table public.discord_imported_posts (
  user_id uuid not null references auth.users (id) on delete cascade,
  thread_id text not null check (thread_id ~ '^[0-9]{1,32}$'),
  -- the connection that imported it; kept when the connection is removed, so a new connection
  -- to the same forum does not import the post twice
  config_id uuid references public.discord_channel_configs (id) on delete set null,
  board_id text not null check (length(board_id) <= 200),
  card_id text not null check (length(card_id) <= 200),
  imported_at timestamptz not null default now(),
  primary key (user_id, thread_id)
);
comment on table public.discord_imported_posts is
  'Forum posts the intake service has made into cards, so that later imports skip them even when '
  'their Tracked tag was removed by hand.';
alter table public.discord_imported_posts enable row level security;

revoke all on table public.discord_guild_claims, public.discord_claim_codes, public.discord_imported_posts
  from anon, authenticated;
