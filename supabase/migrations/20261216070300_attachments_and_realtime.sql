-- Private image storage and the realtime publication.
--
-- Images live in the private bucket "board-attachments" at "{userId}/{boardId}/{attachmentId}.{ext}".
-- The policies confine every signed-in user to the folder named by their own id, and new objects to
-- that layout and to the image types the front end produces; nothing is public, and viewers of a
-- share never see private images. Realtime carries the changes of the four tables the front end
-- subscribes to, filtered by user_id and by what the subscriber may read.

insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types)
values ('board-attachments', 'board-attachments', false, 10485760,
        array['image/png', 'image/jpeg', 'image/webp', 'image/gif'])
on conflict (id) do nothing;

create policy "board attachments: owners read their folder" on storage.objects
  for select to authenticated
  using (bucket_id = 'board-attachments' and (storage.foldername(name))[1] = (select auth.uid())::text);

-- A board folder and an image file name inside the owner's folder; "." and ".." are no folder names.
create policy "board attachments: owners add images to their folder" on storage.objects
  for insert to authenticated
  with check (
    bucket_id = 'board-attachments'
    and name ~ ('^' || (select auth.uid())::text || '/(?!\.\.?/)[^/]+/[^/]+\.(jpg|jpeg|png|webp|gif)$')
  );

create policy "board attachments: owners update their images" on storage.objects
  for update to authenticated
  using (bucket_id = 'board-attachments' and (storage.foldername(name))[1] = (select auth.uid())::text)
  with check (
    bucket_id = 'board-attachments'
    and name ~ ('^' || (select auth.uid())::text || '/(?!\.\.?/)[^/]+/[^/]+\.(jpg|jpeg|png|webp|gif)$')
  );

create policy "board attachments: owners remove their images" on storage.objects
  for delete to authenticated
  using (bucket_id = 'board-attachments' and (storage.foldername(name))[1] = (select auth.uid())::text);

-- Deletes and updates must carry user_id (and board_id) in the old row so that subscriptions
-- filtered on user_id see them; board_states is keyed by user_id already.
alter table public.board_revisions replica identity full;
alter table public.board_share_comments replica identity full;
alter table public.discord_conversation_messages replica identity full;

alter publication supabase_realtime add table
  public.board_states, public.board_revisions, public.board_share_comments, public.discord_conversation_messages;
