set client_min_messages = warning;
-- Change capture for the local realtime service. Not part of the deployed project: the hosted
-- platform reads the write-ahead log instead. Every table in the supabase_realtime publication gets
-- a row trigger that records the change and notifies the service with the change's id (a NOTIFY
-- payload is limited to 8,000 bytes, so the row itself never travels in it).

create schema if not exists realtime_local;
revoke all on schema realtime_local from public;

create table if not exists realtime_local.changes (
  id bigint generated always as identity primary key,
  schema_name text not null,
  table_name text not null,
  op text not null,
  record jsonb,
  old_record jsonb,
  committed_at timestamptz not null default clock_timestamp()
);
-- The moment the row was written, which is as close to its commit as a trigger can see (now()
-- would be the start of its transaction).
alter table realtime_local.changes alter column committed_at set default clock_timestamp();
comment on table realtime_local.changes is 'Row changes waiting for the realtime service; it deletes each once delivered.';

create or replace function realtime_local.capture() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_id bigint;
begin
  insert into realtime_local.changes (schema_name, table_name, op, record, old_record)
  values (tg_table_schema, tg_table_name, tg_op,
          case when tg_op <> 'DELETE' then to_jsonb(new) end,
          case when tg_op <> 'INSERT' then to_jsonb(old) end)
  returning id into v_id;
  perform pg_notify('realtime_local_changes', v_id::text);
  return null;
end
$$;
revoke all on function realtime_local.capture() from public;

do $$
declare
  r record;
begin
  for r in select schemaname, tablename from pg_publication_tables where pubname = 'supabase_realtime' loop
    execute format('drop trigger if exists zz_realtime_local on %I.%I', r.schemaname, r.tablename);
    execute format('create trigger zz_realtime_local after insert or update or delete on %I.%I '
                   'for each row execute function realtime_local.capture()', r.schemaname, r.tablename);
  end loop;
end
$$;
