-- Viewer comments belong to the share they were written through. Until now get_shared_board gave a
-- board link's holder every comment of the board, the ones a reporter sent through their own status
-- link included. Each comment now records its share id, and a link shows only its own share's
-- comments. Rows written before this have no share id: where they came from is unknown, so no
-- viewer sees them any more; the owner still reads and deletes them as before.
--
-- Viewer input is public input, so submit_shared_comment also limits how fast one share takes
-- comments: at most 10 a minute and 100 an hour per share. A shared board may have several
-- viewers talking at once, and 10 a minute is more than people type; 100 an hour bounds a flood
-- from a leaked link to what the owner can still read and delete. The limit is per share, not per
-- viewer (viewers have no identity the function could trust), so a flood pauses that one link's
-- comments and no other share's. Concurrent posts to one share wait for each other, so the count
-- cannot be raced past.

alter table public.board_share_comments
  add column share_id text check (char_length(share_id) <= 500),
  -- No control characters: a name none at all, a body only line breaks and tabs. NOT VALID keeps
  -- any older row as it was; every new row is checked.
  add constraint board_share_comments_author_plain check (author_name !~ '[[:cntrl:]]') not valid,
  add constraint board_share_comments_body_plain check (body !~ '[\x01-\x08\x0b\x0c\x0e-\x1f\x7f]') not valid,
  add constraint board_share_comments_not_blank
    check (author_name ~ '[^[:space:]]' and body ~ '[^[:space:]]') not valid;
comment on column public.board_share_comments.share_id is
  'The share (board id, or "{boardId}:reporter:{cardId}") the comment was written through; null for '
  'comments stored before shares were told apart, which only the owner sees.';
create index board_share_comments_owner_share_idx
  on public.board_share_comments (user_id, share_id, created_at desc);

create or replace function public.get_shared_board(p_token text) returns jsonb
language plpgsql
stable
security definer
set search_path = ''
as $$
declare
  share public.board_shares;
begin
  share := private.enabled_share(p_token);
  if share.user_id is null then
    return jsonb_build_object('board', null, 'mode', null, 'comments', '[]'::jsonb);
  end if;
  return jsonb_build_object(
    'board', share.snapshot,
    'mode', share.mode,
    'comments', coalesce((
      -- the newest 500 of this share, oldest first
      select jsonb_agg(jsonb_build_object(
          'id', c.id, 'card_id', c.card_id, 'author_name', c.author_name,
          'body', c.body, 'created_at', c.created_at)
        order by c.created_at, c.id)
      from (
        select *
        from public.board_share_comments bc
        where bc.user_id = share.user_id
          and bc.share_id = share.board_id
        order by bc.created_at desc, bc.id desc
        limit 500
      ) c
    ), '[]'::jsonb));
end
$$;
comment on function public.get_shared_board(text) is
  'For a share link token: the snapshot, the viewer mode and the comments written through that share '
  'of an enabled share; board null for any other token.';

create or replace function public.submit_shared_comment(p_token text, p_card_id text, p_author_name text, p_body text)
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
    when author ~ '[[:cntrl:]]' then 'Your name cannot contain control characters.'
    when body = '' then 'Write a comment first.'
    when length(body) > 2000 then 'A comment can be at most 2,000 characters.'
    when body ~ '[\x01-\x08\x0b\x0c\x0e-\x1f\x7f]' then 'A comment cannot contain control characters.'
  end;
  if refusal is not null then
    return jsonb_build_object('ok', false, 'error', refusal);
  end if;

  -- One post of a share at a time from here to the commit, so the counts below hold.
  perform pg_advisory_xact_lock(hashtextextended(share.user_id::text || '/' || share.board_id, 0));
  refusal := case
    when (select count(*) from public.board_share_comments bc
          where bc.user_id = share.user_id and bc.share_id = share.board_id
            and bc.created_at > now() - interval '1 minute') >= 10
      then 'Too many comments on this shared link right now. Try again in a minute.'
    when (select count(*) from public.board_share_comments bc
          where bc.user_id = share.user_id and bc.share_id = share.board_id
            and bc.created_at > now() - interval '1 hour') >= 100
      then 'Too many comments on this shared link this hour. Try again later.'
  end;
  if refusal is not null then
    return jsonb_build_object('ok', false, 'error', refusal);
  end if;

  insert into public.board_share_comments (user_id, board_id, card_id, author_name, body, share_id)
  values (share.user_id, scope.board_id, p_card_id, author, body, share.board_id)
  returning id into comment_id;
  return jsonb_build_object('ok', true, 'id', comment_id);
end
$$;
comment on function public.submit_shared_comment(text, text, text, text) is
  'Stores a viewer comment on a card of an enabled share in comment mode, under that share, at most '
  '10 a minute and 100 an hour per share; answers {ok} or {ok: false, error}.';
