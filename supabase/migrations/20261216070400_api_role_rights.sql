-- Rights that row-level security cannot guard. The platform grants the API roles every table
-- privilege in `public` and on the storage tables, but policies only filter the rows of select,
-- insert, update and delete: TRUNCATE empties a table whatever the policies say, TRIGGER attaches
-- a caller's own code to other users' writes, and REFERENCES lets a caller's keys pin other users'
-- rows. No request through the API needs any of them; the service role keeps them.

revoke truncate, references, trigger on all tables in schema public from anon, authenticated;
revoke truncate, references, trigger on storage.objects, storage.buckets from anon, authenticated;

-- Tables made by later migrations start without them too.
alter default privileges in schema public revoke truncate, references, trigger on tables from anon, authenticated;
