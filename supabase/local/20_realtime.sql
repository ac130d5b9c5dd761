-- Change feed for the local server's realtime interface: every table in
-- schema public that has a primary key announces each committed change on the
-- channel "nv_realtime" with its primary key (and, for deletes, the old row
-- when it fits, so that the server can check who may see it). The server
-- re-reads inserted and updated rows under each subscriber's own claims.
-- The tombstones of deleted_rows are read when a client catches up and are
-- not announced: each delete already announces itself.

create schema if not exists realtime;

create or replace function realtime.nv_notify() returns trigger
language plpgsql security definer
set search_path = pg_catalog
as $$
declare
  rec jsonb := case when tg_op = 'DELETE' then to_jsonb(old) else to_jsonb(new) end;
  pk jsonb := '{}'::jsonb;
  col text;
  payload jsonb;
begin
  foreach col in array tg_argv loop
    pk := pk || jsonb_build_object(col, rec -> col);
  end loop;
  payload := jsonb_build_object('schema', tg_table_schema, 'table', tg_table_name, 'type', tg_op,
                                'commit_timestamp', to_char(clock_timestamp() at time zone 'UTC',
                                                            'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'),
                                'pk', pk);
  if tg_op = 'DELETE' and octet_length(rec::text) < 6000 then
    payload := payload || jsonb_build_object('old', rec);
  end if;
  perform pg_notify('nv_realtime', payload::text);
  return null;
end
$$;

do $$
declare
  t record;
  pk_cols text;
begin
  for t in
    select c.oid, c.relname,
           (select string_agg(quote_literal(a.attname), ', ' order by k.o)
              from unnest(con.conkey) with ordinality k(n, o)
              join pg_attribute a on a.attrelid = c.oid and a.attnum = k.n) as cols
      from pg_class c
      join pg_namespace n on n.oid = c.relnamespace
      join pg_constraint con on con.conrelid = c.oid and con.contype = 'p'
     where n.nspname = 'public' and c.relkind in ('r', 'p')
       and c.relname <> 'deleted_rows'
  loop
    execute format('drop trigger if exists nv_realtime on public.%I', t.relname);
    execute format('create trigger nv_realtime after insert or update or delete on public.%I '
                   'for each row execute function realtime.nv_notify(%s)', t.relname, t.cols);
  end loop;
end
$$;
