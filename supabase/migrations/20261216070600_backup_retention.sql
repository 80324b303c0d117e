-- Backup age is decided by the database's clock alone. The page used to delete the backups older
-- than "now - 30 days" by its own clock, and to take a new one when its newest looked a day old:
-- a device whose clock ran a month ahead deleted every backup, the one it had just made included,
-- and one whose clock ran behind never took another. created_at is already the insert time
-- (private.keep_created_at); from here on the database also prunes old backups whenever one is
-- added, and tells the page whether one is due.
--
-- An account keeps at most 60 backups. One a day for the 30 days of retention is 31; two devices
-- that find a backup due at the same moment both add one, so 60 keeps a whole month even then,
-- while a client that inserts far too often (a loop, or an older page trusting a clock that runs
-- ahead and checking every hour) holds 60 copies of its workspace at most, not one an hour.

-- After an insert, the owners of the new rows lose their backups past 30 days and all but their
-- newest 60. The new rows count as the newest: a backup is never removed by the statement that
-- made it. Runs with the owner's rights so that retention holds whatever delete rights the API
-- roles are given; it touches only the accounts that were just written to, and the insert
-- policy lets a signed-in user write only their own.
create function private.prune_board_backups() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  delete from public.board_backups b
  using (
    select k.id, k.created_at,
      row_number() over (
        partition by k.user_id
        order by k.id in (select n.id from inserted n) desc, k.created_at desc, k.id desc) as place
    from public.board_backups k
    where k.user_id in (select n.user_id from inserted n)
  ) ranked
  where b.id = ranked.id
    and (ranked.created_at < now() - interval '30 days' or ranked.place > 60);
  return null;
end
$$;
revoke all on function private.prune_board_backups() from public;

create trigger board_backups_prune after insert on public.board_backups
  referencing new table as inserted
  for each statement execute function private.prune_board_backups();

-- Whether the caller should take a backup now: none of theirs is younger than a day by the
-- database's clock. The page asks this instead of comparing times with its own clock.
create function public.board_backup_due() returns boolean
language sql
stable
set search_path = ''
as $$
  select not exists (
    select 1 from public.board_backups
    where user_id = (select auth.uid()) and created_at > now() - interval '24 hours')
$$;
-- The platform grants every function in public to the API roles: anonymous callers have no
-- backups to ask about.
revoke all on function public.board_backup_due() from public, anon;
grant execute on function public.board_backup_due() to authenticated, service_role;
comment on function public.board_backup_due() is
  'True when the signed-in user has no backup younger than 24 hours by the database''s clock.';

comment on table public.board_backups is
  'Daily snapshots of the workspace; created_at is the time of the insert. Each insert prunes its '
  'owner''s backups past 30 days and beyond the newest 60.';
