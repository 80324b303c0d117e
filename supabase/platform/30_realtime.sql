-- The publication the realtime service follows. The platform creates it empty; the project's
-- migrations add the tables whose changes clients may subscribe to.

do $$
begin
  if not exists (select 1 from pg_publication where pubname = 'supabase_realtime') then
    create publication supabase_realtime;
  end if;
end
$$;
