-- The personal AI backup of an account: the owner's own OpenAI API key, which the intake service
-- uses when the free AI provider is unavailable.
--
-- Only the intake service reads and writes this table (with a role that bypasses row security);
-- neither anonymous nor signed-in callers may reach it at all, so not even the owner can read the
-- sealed key back. The key is sealed by the service with a secret the database never holds: the
-- row alone gives nothing away.

create table public.intake_ai_keys (
  user_id uuid primary key references auth.users (id) on delete cascade,
  -- base64 of a fresh nonce and the secretbox ciphertext of the owner's id and the key
  sealed_key text not null check (length(sealed_key) between 1 and 2000),
  key_hint text not null check (length(key_hint) <= 8),
  model text not null check (length(model) between 1 and 80),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
comment on table public.intake_ai_keys is
  'Personal OpenAI API keys, sealed by the intake service (which alone holds the sealing secret), with '
  'the last characters shown to the owner and the chosen model; out of reach of anonymous and signed-in callers.';
alter table public.intake_ai_keys enable row level security;
revoke all on table public.intake_ai_keys from anon, authenticated;
