-- Viewer comments as public input: each is stored under the share it came through, control
-- characters and blank texts are refused by the function and by the table, and one share takes at
-- most 10 comments a minute and 100 an hour while other shares go on taking theirs.
begin;
\ir fixtures.psql

create temp table tokens (kind text primary key, token text not null, share_id text not null);
insert into tokens values
  ('board', 'boardToken_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 'board_5'),
  ('reporter', 'reporterToken_bbbbbbbbbbbbbbbbbbbbbbbbbbbbb', 'board_5:reporter:card_2'),
  ('busy', 'busyToken_ccccccccccccccccccccccccccccccccc', 'board_6'),
  ('hourly', 'hourlyToken_dddddddddddddddddddddddddddddddd', 'board_4');
grant select on tokens to anon;

insert into public.board_shares (user_id, board_id, board_name, mode, token_hash, snapshot)
select 'aaaaaaaa-0000-4000-8000-00000000000a', share_id, 'Board', 'comment',
  encode(sha256(convert_to(token, 'UTF8')), 'hex'),
  '{"schemaVersion": 1, "lists": [{"id": "l", "cards": [{"id": "card_1"}]}], "triage": [{"id": "raw", "cards": [{"id": "card_2"}]}]}'
from tokens;

-- 95 comments of the last hour, none of the last minute, on the hourly share.
insert into public.board_share_comments (user_id, board_id, card_id, author_name, body, created_at, share_id)
select 'aaaaaaaa-0000-4000-8000-00000000000a', 'board_4', 'card_1', 'Earlier', 'Comment ' || n,
  now() - interval '30 minutes', 'board_4'
from generate_series(1, 95) n;

create function pg_temp.token(kind text) returns text language sql as $$ select token from tokens where tokens.kind = $1 $$;
grant execute on function pg_temp.token(text) to anon;

create function pg_temp.post(kind text, body text, author text default 'Viewer') returns jsonb
language sql as $$ select public.submit_shared_comment(pg_temp.token(kind), case when kind = 'reporter' then 'card_2' else 'card_1' end, author, body) $$;
grant execute on function pg_temp.post(text, text, text) to anon;

select plan(19);

set local role anon;

select is(pg_temp.post('board', 'Through the board') -> 'ok', 'true'::jsonb, 'a board link stores a comment');
select is(pg_temp.post('reporter', 'Through the reporter link') -> 'ok', 'true'::jsonb, 'a reporter link stores one');
select is(
  (select jsonb_agg(c ->> 'body') from jsonb_array_elements(public.get_shared_board(pg_temp.token(kind)) -> 'comments') c),
  jsonb_build_array(expected), kind || ' link shows only its own comment')
from (values ('board', 'Through the board'), ('reporter', 'Through the reporter link')) as cases (kind, expected);

select is(pg_temp.post('board', body, author) ->> 'error', refusal, label)
from (values
  ('a bell in the name', E'Hi', E'An\x07n', 'Your name cannot contain control characters.'),
  ('a tab in the name', E'Hi', E'An\tn', 'Your name cannot contain control characters.'),
  ('an escape in the body', E'Hi \x1b[31mred', 'Ann', 'A comment cannot contain control characters.'),
  ('a delete character in the body', E'Hi\x7f', 'Ann', 'A comment cannot contain control characters.'),
  ('a body of line breaks and tabs only', E'\n\t\r\n', 'Ann', 'Write a comment first.')
) as cases (label, body, author, refusal);

select is(pg_temp.post('board', E'Line one\n\tLine two', 'Ann') -> 'ok', 'true'::jsonb,
  'line breaks and tabs inside a body are kept');

-- The busy share: ten within the minute are taken, the eleventh is not; another share still is.
select is((select count(*)::int from generate_series(1, 10) n where (pg_temp.post('busy', 'Flood ' || n) -> 'ok')::boolean),
  10, 'ten comments in a minute are stored');
select is(pg_temp.post('busy', 'One more') ->> 'error', 'Too many comments on this shared link right now. Try again in a minute.',
  'the eleventh within a minute is refused');
select is(pg_temp.post('board', 'Meanwhile') -> 'ok', 'true'::jsonb, '... while another share still takes comments');

-- The hourly share: 95 earlier plus 5 now make 100; the next is refused for the hour.
select is((select count(*)::int from generate_series(1, 5) n where (pg_temp.post('hourly', 'Late ' || n) -> 'ok')::boolean),
  5, 'comments up to 100 an hour are stored');
select is(pg_temp.post('hourly', 'Too late') ->> 'error', 'Too many comments on this shared link this hour. Try again later.',
  'the 101st within an hour is refused');

reset role;

select is(
  (select share_id from public.board_share_comments where body = 'Through the reporter link'), 'board_5:reporter:card_2',
  'a comment records the share it came through');
select is((select count(*)::int from public.board_share_comments where share_id = 'board_6'), 10, 'refused posts store nothing');

-- The table holds the bounds for any writer, the service included.
select is(pg_temp.try_as('service', format(
    $$insert into public.board_share_comments (user_id, board_id, card_id, author_name, body) values (%L, 'b', 'c', %L, %L)$$,
    'aaaaaaaa-0000-4000-8000-00000000000a', author, body)), '23514', label)
from (values
  ('the table refuses a control character in a name', E'A\x01', 'Hi'),
  ('... and a body of spaces only', 'Ann', '   ')
) as cases (label, author, body);

select * from finish();
rollback;
