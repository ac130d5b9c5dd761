-- Change feed for the local server's realtime interface: every table in
-- schema public that has a primary key announces each committed change on the
-- channel "nv_realtime" with its primary key, the short values of the new row
-- (to match channel filters against) and, for deletes, the old row (so that
-- the server can check who may see it). The server re-reads inserted and
-- updated rows under each subscriber's own claims.
-- The tombstones of deleted_rows are read when a client catches up and are
-- not announced: each delete already announces itself.

create schema if not exists realtime;

create or replace function realtime.nv_notify() returns trigger
language plpgsql security definer
set search_path = pg_catalog
as $$
declare
  -- A notification carries at most 8000 bytes; the row values get what the rest
  -- of the payload leaves of this.
  budget constant int := 7600;
  rec jsonb := case when tg_op = 'DELETE' then to_jsonb(old) else to_jsonb(new) end;
  pk jsonb := '{}'::jsonb;
  col text;
  payload jsonb;
  row_values jsonb;
  room int;
  cell record;
begin
  foreach col in array tg_argv loop
    pk := pk || jsonb_build_object(col, rec -> col);
  end loop;
  payload := jsonb_build_object('schema', tg_table_schema, 'table', tg_table_name, 'type', tg_op,
                                'commit_timestamp', to_char(clock_timestamp() at time zone 'UTC',
                                                            'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'),
                                'pk', pk);
  room := budget - octet_length(payload::text) - 10;
  if tg_op <> 'DELETE' then
    -- The short values of the new row (ids, dates, amounts): the server
    -- matches channel filters against them before it reads anything, so a
    -- studio's changes cost nothing for channels filtered to another studio.
    select coalesce(jsonb_object_agg(e.key, e.value), '{}'::jsonb) into row_values
      from jsonb_each(rec) e where octet_length(e.value::text) <= 100;
    if octet_length(row_values::text) <= room then
      payload := payload || jsonb_build_object('new', row_values);
    end if;
  else
    row_values := rec;
    if octet_length(rec::text) > room then
      -- Too large (long notes, descriptions): the key and every column the
      -- table's row rules read always go, so the delete reaches everyone who
      -- could read the row; the other values follow, smallest first, while
      -- they fit. A rule's columns are its recorded dependencies.
      row_values := pk || coalesce((select jsonb_object_agg(a.attname, rec -> a.attname::text)
                                   from pg_policy p
                                   join pg_depend d on d.classid = 'pg_policy'::regclass and d.objid = p.oid
                                                   and d.refobjid = p.polrelid and d.refobjsubid > 0
                                   join pg_attribute a on a.attrelid = d.refobjid and a.attnum = d.refobjsubid
                                  where p.polrelid = tg_relid), '{}'::jsonb);
      for cell in select e.key, e.value from jsonb_each(rec) e
                   where not row_values ? e.key
                   order by octet_length(e.value::text), e.key loop
        exit when octet_length(row_values::text) + octet_length(cell.key) + octet_length(cell.value::text) + 6 > room;
        row_values := row_values || jsonb_build_object(cell.key, cell.value);
      end loop;
    end if;
    if octet_length(row_values::text) <= room then
      payload := payload || jsonb_build_object('old', row_values);
    end if;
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
