-- The platform stand-in: the roles requests switch to, the claim readers policies rely on, and the
-- path helpers of storage policies.
begin;
select plan(12);

select is(
  (select array_agg(rolname::text order by rolname) from pg_roles where rolbypassrls and not rolsuper),
  array['service_role'], 'only service_role bypasses row-level security');
select ok(not rolinherit and rolcanlogin, 'authenticator logs in and inherits nothing')
  from pg_roles where rolname = 'authenticator';
select ok(pg_has_role('authenticator', r, 'member'), 'authenticator may switch to ' || r)
  from unnest(array['anon', 'authenticated', 'service_role']) as r;

select is(auth.uid(), null, 'no claims: no user');
select set_config('request.jwt.claims',
  '{"sub":"6f1c2b9a-2f55-4d7e-9d8e-0b4a7c1e3f21","role":"authenticated","email":"a@example.test"}', true);
select is(auth.uid(), '6f1c2b9a-2f55-4d7e-9d8e-0b4a7c1e3f21'::uuid, 'auth.uid() is the sub claim');
select is(auth.role(), 'authenticated', 'auth.role() is the role claim');
select is(auth.jwt() ->> 'email', 'a@example.test', 'auth.jwt() returns every claim');
-- After a transaction-local setting ends the GUC reads as '', which must not be taken for JSON.
select set_config('request.jwt.claims', '', true);
select is(auth.uid(), null, 'an emptied setting reads as no user');

select is(storage.foldername('u/b/c/file.png'), array['u', 'b', 'c'], 'foldername drops the file name');
select is(storage.foldername('file.png'), '{}'::text[], 'an object at the root has no folders');

select * from finish();
rollback;
