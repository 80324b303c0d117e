-- Read-only board shares and reporter status links, the comments their viewers leave, and the two
-- functions through which anonymous viewers reach them.
--
-- A share row holds a sanitised snapshot of a board (or of one card, for a reporter link) under the
-- SHA-256 hex of a random token; the token itself exists only in the link. Viewers have no account:
-- get_shared_board and submit_shared_comment are the only functions they may execute, they run with
-- the owner's rights (SECURITY DEFINER, empty search_path, every name qualified), and they answer
-- an unknown token exactly as a revoked share so that tokens cannot be probed.

-- board_shares --------------------------------------------------------------------------------

create table public.board_shares (
  user_id uuid not null references auth.users (id) on delete cascade,
  -- a board id, or "{boardId}:reporter:{cardId}" for a reporter status link
  board_id text not null,
  board_name text not null default '',
  mode text not null default 'read' check (mode in ('read', 'comment')),
  token_hash text not null unique check (token_hash ~ '^[0-9a-f]{64}$'),
  snapshot jsonb not null,
  enabled boolean not null default true,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  primary key (user_id, board_id)
);
comment on table public.board_shares is
  'Share links: one row per owner and share id with the board snapshot viewers see, the SHA-256 hex '
  'of the link token, the viewer mode and whether the link still works.';
select private.add_owner_policies('public.board_shares', '{select,insert,update,delete}');

-- board_share_comments ------------------------------------------------------------------------

create table public.board_share_comments (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  board_id text not null,
  card_id text not null,
  author_name text not null check (length(author_name) between 1 and 80),
  body text not null check (length(body) between 1 and 2000),
  created_at timestamptz not null default now()
);
create index board_share_comments_owner_board_card_idx
  on public.board_share_comments (user_id, board_id, card_id, created_at desc);
comment on table public.board_share_comments is
  'Comments left by viewers of a share link on a shared card; written only by submit_shared_comment, '
  'read and deleted by the board owner.';
select private.add_owner_policies('public.board_share_comments', '{select,delete}');
-- Nobody signed in writes comments directly; the function inserts them with its owner's rights.
revoke insert, update on table public.board_share_comments from authenticated;

-- The functions ---------------------------------------------------------------------------------

-- The enabled share whose token hashes to the stored hash, or a row of nulls. A token that cannot
-- come from a share link (32 to 128 base64url characters) is not even hashed.
create function private.enabled_share(p_token text) returns public.board_shares
language sql
stable
set search_path = ''
as $$
  select s.*
  from public.board_shares s
  where p_token ~ '^[A-Za-z0-9_-]{32,128}$'
    and s.token_hash = encode(sha256(convert_to(p_token, 'UTF8')), 'hex')
    and s.enabled
$$;
revoke all on function private.enabled_share(text) from public;

-- Where a share's comments belong: the board id, and for a reporter link its one card.
create function private.share_scope(share_id text, out board_id text, out card_id text)
language sql
immutable
set search_path = ''
as $$
  select coalesce(m[1], share_id), m[2]
  from (select regexp_match(share_id, '^(.*):reporter:([^:]+)$') as m) as parsed
$$;
revoke all on function private.share_scope(text) from public;

create function public.get_shared_board(p_token text) returns jsonb
language plpgsql
stable
security definer
set search_path = ''
as $$
declare
  share public.board_shares;
  scope record;
begin
  share := private.enabled_share(p_token);
  if share.user_id is null then
    return jsonb_build_object('board', null, 'mode', null, 'comments', '[]'::jsonb);
  end if;
  scope := private.share_scope(share.board_id);
  return jsonb_build_object(
    'board', share.snapshot,
    'mode', share.mode,
    'comments', coalesce((
      -- the newest 500, oldest first
      select jsonb_agg(jsonb_build_object(
          'id', c.id, 'card_id', c.card_id, 'author_name', c.author_name,
          'body', c.body, 'created_at', c.created_at)
        order by c.created_at, c.id)
      from (
        select *
        from public.board_share_comments bc
        where bc.user_id = share.user_id
          and bc.board_id = scope.board_id
          and (scope.card_id is null or bc.card_id = scope.card_id)
        order by bc.created_at desc, bc.id desc
        limit 500
      ) c
    ), '[]'::jsonb));
end
$$;
comment on function public.get_shared_board(text) is
  'For a share link token: the snapshot, the viewer mode and the viewer comments of an enabled share; '
  'board null for any other token.';

create function public.submit_shared_comment(p_token text, p_card_id text, p_author_name text, p_body text)
returns jsonb
language plpgsql
volatile
security definer
set search_path = ''
as $$
declare
  share public.board_shares;
  scope record;
  -- trimmed of white space at both ends, line breaks included, as the viewer trims them
  author text := regexp_replace(coalesce(p_author_name, ''), '^[[:space:]]+|[[:space:]]+$', '', 'g');
  body text := regexp_replace(coalesce(p_body, ''), '^[[:space:]]+|[[:space:]]+$', '', 'g');
  comment_id uuid;
  refusal text;
begin
  share := private.enabled_share(p_token);
  scope := private.share_scope(share.board_id);
  refusal := case
    when share.user_id is null then 'This shared link is no longer available.'
    when share.mode <> 'comment' then 'This shared link does not accept comments.'
    when p_card_id is null or length(p_card_id) not between 1 and 200
      or (scope.card_id is not null and p_card_id <> scope.card_id)
      or not (
        jsonb_path_exists(share.snapshot, '$.lists[*].cards[*] ? (@.id == $id)', jsonb_build_object('id', p_card_id))
        or jsonb_path_exists(share.snapshot, '$.triage[*].cards[*] ? (@.id == $id)', jsonb_build_object('id', p_card_id))
        or jsonb_path_exists(share.snapshot, '$.suggestions[*].cards[*] ? (@.id == $id)', jsonb_build_object('id', p_card_id)))
      then 'That card is not part of this shared board.'
    when author = '' then 'Enter your name.'
    when length(author) > 80 then 'Your name can be at most 80 characters.'
    when body = '' then 'Write a comment first.'
    when length(body) > 2000 then 'A comment can be at most 2,000 characters.'
  end;
  if refusal is not null then
    return jsonb_build_object('ok', false, 'error', refusal);
  end if;

  insert into public.board_share_comments (user_id, board_id, card_id, author_name, body)
  values (share.user_id, scope.board_id, p_card_id, author, body)
  returning id into comment_id;
  return jsonb_build_object('ok', true, 'id', comment_id);
end
$$;
comment on function public.submit_shared_comment(text, text, text, text) is
  'Stores a viewer comment on a card of an enabled share in comment mode; answers {ok} or {ok: false, error}.';

-- The only functions anonymous callers may execute; signed-in users may call them too.
revoke all on function public.get_shared_board(text) from public;
revoke all on function public.submit_shared_comment(text, text, text, text) from public;
grant execute on function public.get_shared_board(text) to anon, authenticated, service_role;
grant execute on function public.submit_shared_comment(text, text, text, text) to anon, authenticated, service_role;
