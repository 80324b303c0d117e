-- get_shared_board and submit_shared_comment as an anonymous viewer calls them: what a link of each
-- kind shows, which comments are stored and where, and every refusal, with the text limits at and
-- just past their bounds.
begin;
\ir fixtures.psql

-- Four more shares of the owner, each under its own 43-character token (the link format).
create temp table tokens (kind text primary key, token text not null);
insert into tokens values
  ('comment', 'commentToken_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'),
  ('read', 'readToken-bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb'),
  ('revoked', 'revokedToken_ccccccccccccccccccccccccccccccc'),
  ('reporter', 'reporterToken_ddddddddddddddddddddddddddddd');
grant select on tokens to anon;

insert into public.board_shares (user_id, board_id, board_name, mode, token_hash, snapshot, enabled)
select 'aaaaaaaa-0000-4000-8000-00000000000a', board_id, 'Roadmap', mode,
  encode(sha256(convert_to(t.token, 'UTF8')), 'hex'), snapshot::jsonb, enabled
from tokens t
join (values
  ('comment', 'board_7', 'comment', true,
   '{"schemaVersion": 1, "id": "board_7", "name": "Roadmap", "lists": [{"id": "list_1", "cards": [{"id": "card_1"}]}],
     "triage": [{"id": "raw", "cards": [{"id": "card_2"}]}], "suggestions": [{"id": "submissions", "cards": [{"id": "card_3"}]}]}'),
  ('read', 'board_8', 'read', true, '{"schemaVersion": 1, "id": "board_8", "lists": [{"id": "l", "cards": [{"id": "card_1"}]}]}'),
  ('revoked', 'board_9', 'comment', false, '{"schemaVersion": 1, "id": "board_9", "lists": [{"id": "l", "cards": [{"id": "card_1"}]}]}'),
  ('reporter', 'board_7:reporter:card_2', 'comment', true,
   '{"schemaVersion": 1, "id": "board_7:reporter:card_2", "lists": [], "suggestions": [], "triage": [{"id": "raw", "cards": [{"id": "card_2"}]}]}')
) as s (kind, board_id, mode, enabled, snapshot) on s.kind = t.kind;

-- Existing comments: two through the board link (one per card, the older first), one through the
-- reporter link of card_2, and one stored before comments carried their share.
insert into public.board_share_comments (user_id, board_id, card_id, author_name, body, created_at, share_id) values
  ('aaaaaaaa-0000-4000-8000-00000000000a', 'board_7', 'card_1', 'Ann', 'First', now() - interval '2 minutes', 'board_7'),
  ('aaaaaaaa-0000-4000-8000-00000000000a', 'board_7', 'card_2', 'Bo', 'Second', now() - interval '1 minute', 'board_7'),
  ('aaaaaaaa-0000-4000-8000-00000000000a', 'board_7', 'card_2', 'Rita', 'Reporter only', now() - interval '3 minutes',
   'board_7:reporter:card_2'),
  ('aaaaaaaa-0000-4000-8000-00000000000a', 'board_7', 'card_2', 'Old', 'Before scopes', now() - interval '4 minutes', null);

create function pg_temp.token(kind text) returns text language sql as $$ select token from tokens where tokens.kind = $1 $$;
grant execute on function pg_temp.token(text) to anon;

select plan(25);

set local role anon;

-- Reading -----------------------------------------------------------------------------------------

select is(public.get_shared_board(pg_temp.token('comment')) -> 'board' ->> 'id', 'board_7', 'a comment link shows its snapshot');
select is(public.get_shared_board(pg_temp.token('comment')) ->> 'mode', 'comment', '... with its mode');
select is(
  (select jsonb_agg(c ->> 'body') from jsonb_array_elements(public.get_shared_board(pg_temp.token('comment')) -> 'comments') c),
  '["First", "Second"]'::jsonb, '... and the comments written through it, oldest first: no reporter''s, no unscoped one');
select ok(public.get_shared_board(pg_temp.token('comment')) -> 'comments' -> 0 ?& array['card_id', 'author_name', 'body', 'created_at'],
  '... each with card, author, body and time');
select is(public.get_shared_board(pg_temp.token('read')) ->> 'mode', 'read', 'a read-only link says so');
select is(
  (select jsonb_agg(c ->> 'body') from jsonb_array_elements(public.get_shared_board(pg_temp.token('reporter')) -> 'comments') c),
  '["Reporter only"]'::jsonb, 'a reporter link shows only the comments written through it');

select is(public.get_shared_board(t) -> 'board', 'null'::jsonb, 'no board for ' || label)
from (values
  ('unknown token', 'unknownToken_eeeeeeeeeeeeeeeeeeeeeeeeeeeeee'),
  ('revoked share', (select pg_temp.token('revoked'))),
  ('a token of 31 characters', left((select pg_temp.token('comment')), 31)),
  ('a token of 129 characters', repeat('a', 129)),
  ('a token outside the link alphabet', (select pg_temp.token('comment')) || '='),
  ('null', null)
) as cases (label, t);

-- Posting -----------------------------------------------------------------------------------------

select is(
  public.submit_shared_comment(coalesce(pg_temp.token(kind), 'unknownToken_eeeeeeeeeeeeeeeeeeeeeeeeeeeeee'), card, name, body)
    ->> 'error', refusal, label)
from (values
  ('unknown token', 'unknown', 'card_1', 'Ann', 'Hi', 'This shared link is no longer available.'),
  ('revoked share', 'revoked', 'card_1', 'Ann', 'Hi', 'This shared link is no longer available.'),
  ('read-only share', 'read', 'card_1', 'Ann', 'Hi', 'This shared link does not accept comments.'),
  ('card not in the snapshot', 'comment', 'card_99', 'Ann', 'Hi', 'That card is not part of this shared board.'),
  ('card id of 201 characters', 'comment', repeat('c', 201), 'Ann', 'Hi', 'That card is not part of this shared board.'),
  ('reporter link, another card of the board', 'reporter', 'card_1', 'Ann', 'Hi', 'That card is not part of this shared board.'),
  ('blank name', 'comment', 'card_1', '   ', 'Hi', 'Enter your name.'),
  ('name of 81 characters', 'comment', 'card_1', repeat('n', 81), 'Hi', 'Your name can be at most 80 characters.'),
  ('blank body', 'comment', 'card_1', 'Ann', E' \n ', 'Write a comment first.'),
  ('body of 2,001 characters', 'comment', 'card_1', 'Ann', repeat('b', 2001), 'A comment can be at most 2,000 characters.')
) as cases (label, kind, card, name, body, refusal);

select is(public.submit_shared_comment(pg_temp.token('comment'), 'card_3', '  ' || repeat('n', 80) || '  ',
  ' ' || repeat('b', 2000) || E'\n') -> 'ok', 'true'::jsonb, 'name of 80 and body of 2,000 characters after trimming are stored');
select is(public.submit_shared_comment(pg_temp.token('reporter'), 'card_2', 'Reporter', 'Still broken') -> 'ok', 'true'::jsonb,
  'a reporter link takes comments on its card');

reset role;

select results_eq(
  $$select user_id::text, board_id, card_id, length(author_name), length(body)
    from public.board_share_comments where author_name <> 'Viewer' and share_id is not null
      and body not in ('First', 'Second', 'Reporter only') order by created_at, body$$,
  $$values ('aaaaaaaa-0000-4000-8000-00000000000a', 'board_7', 'card_2', 8, 12),
           ('aaaaaaaa-0000-4000-8000-00000000000a', 'board_7', 'card_3', 80, 2000)$$,
  'comments are stored trimmed, for the owner and the real board id, and refusals store nothing');

select * from finish();
rollback;
