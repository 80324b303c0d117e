-- Length bounds on every text column without one. Policies decide whose rows a caller writes,
-- not how large they are: a 100 KB board id or a 1 MB board name was stored as it came. The
-- bounds are the program's own limits where it has them and generous elsewhere; a value the
-- program can write never comes near them. Identifiers are the program's "{prefix}_{random}" ids
-- (or ids taken over from an imported file), so 200 characters leave room for both.

alter table public.board_revisions
  add constraint board_revisions_id_length check (char_length(id) between 1 and 200),
  add constraint board_revisions_board_id_length check (char_length(board_id) <= 200);

alter table public.board_card_archive
  add constraint board_card_archive_board_id_length check (char_length(board_id) <= 200),
  add constraint board_card_archive_card_id_length check (char_length(card_id) <= 200),
  -- a stage id, or a container type, ":" and a container id
  add constraint board_card_archive_stage_id_length check (char_length(stage_id) <= 300);

alter table public.board_shares
  -- a board id, or "{boardId}:reporter:{cardId}"
  add constraint board_shares_board_id_length check (char_length(board_id) <= 500),
  -- board names are at most 100 characters; a reporter link appends " · Report status"
  add constraint board_shares_board_name_length check (char_length(board_name) <= 200);

alter table public.board_share_comments
  add constraint board_share_comments_board_id_length check (char_length(board_id) <= 500),
  add constraint board_share_comments_card_id_length check (char_length(card_id) between 1 and 200);

alter table public.discord_channel_configs
  add constraint discord_channel_configs_board_id_length check (char_length(board_id) <= 200),
  add constraint discord_channel_configs_triage_stage_id_length check (char_length(triage_stage_id) <= 200),
  -- Discord forum tags have at most 20 characters
  add constraint discord_channel_configs_excluded_tag_name_length check (char_length(excluded_tag_name) <= 100),
  add constraint discord_channel_configs_handled_tag_name_length check (char_length(handled_tag_name) <= 100);

-- Written by the intake service from Discord, whose messages have at most 4,000 characters.
alter table public.discord_conversation_messages
  add constraint discord_conversation_messages_board_id_length check (char_length(board_id) <= 200),
  add constraint discord_conversation_messages_card_id_length check (char_length(card_id) <= 200),
  add constraint discord_conversation_messages_author_name_length check (char_length(author_name) <= 200),
  add constraint discord_conversation_messages_body_length check (char_length(body) <= 16000);
