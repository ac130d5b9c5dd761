-- Catching up by changes only.
--
-- A client that keeps a studio's rows on the computer asks, per table, for the
-- rows changed since its checkpoint and for the rows deleted since then:
--
-- 1. Every record table carries updated_at, set by the database to now() (the
--    writing transaction's start) on every insert and every real update. What
--    a client sends is overwritten, so no client can date a row into the
--    future (hiding later changes from others) or into the past.
-- 2. Deletions leave a tombstone in deleted_rows, readable under the rules of
--    the deleted row's studio; a removed member reads the tombstone of their
--    own membership. Tombstones are kept for the retention period.
-- 3. sync_clock() tells the client the database time, the retention period
--    and how long one write transaction may run, from which it takes its next
--    checkpoint (supabase/README.md, "Catching up by changes only").

-------------------------------------------------------------------------------
-- Retention and the transaction bound
-------------------------------------------------------------------------------

-- Tombstones younger than this are never pruned.
create or replace function public.nv_sync_retention_days() returns integer
language sql immutable parallel safe
set search_path = ''
as $$
  select 30
$$;

-- How long a write transaction may run. Requests through the REST interface
-- run one statement under the API roles' statement time-out (8 s for
-- authenticated and, through the authenticator, for the service key, both on
-- the hosted service and on the local server); the hosted service stops every
-- other statement after its global limit of 2 minutes. 120 s covers both.
create or replace function public.nv_sync_max_transaction_seconds() returns integer
language sql immutable parallel safe
set search_path = ''
as $$
  select 120
$$;

-- The start of the oldest transaction still open in this database (other than
-- the caller's), or null. A session on a direct connection can outlast every
-- time-out (idle in transaction, a raised time-out); while it is open, its
-- writes carry its start time, so the bound given to clients stretches to
-- cover it. Sessions this role may not inspect show no start and are covered
-- by the fixed bound only.
create or replace function public.nv_oldest_open_transaction() returns timestamptz
language sql stable security definer
set search_path = ''
as $$
  select min(a.xact_start) from pg_catalog.pg_stat_activity a
  where a.datname = pg_catalog.current_database()
    and a.backend_type = 'client backend'
    and a.pid <> pg_catalog.pg_backend_pid()
    and a.xact_start is not null
$$;

-- The clock clients read before a catch-up: now (this transaction's start,
-- the same clock as updated_at and deleted_at), the retention period in days,
-- and a bound in seconds on how long a transaction that is still to commit
-- may have been running.
create or replace function public.sync_clock() returns jsonb
language sql stable security definer
set search_path = ''
as $$
  select jsonb_build_object(
    'now', now(),
    'retention_days', public.nv_sync_retention_days(),
    'max_transaction_seconds', greatest(
      public.nv_sync_max_transaction_seconds(),
      coalesce(ceil(extract(epoch from now() - public.nv_oldest_open_transaction()))::integer + 1, 0)))
$$;

-------------------------------------------------------------------------------
-- updated_at on every record table
-------------------------------------------------------------------------------

alter table public.workspaces add column if not exists updated_at timestamptz not null default now();
alter table public.workspace_members add column if not exists updated_at timestamptz not null default now();
alter table public.workspace_invitations add column if not exists updated_at timestamptz not null default now();
-- studio_dropdown_options already has one (the client sent it so far)
alter table public.projects add column if not exists updated_at timestamptz not null default now();
alter table public.revenues add column if not exists updated_at timestamptz not null default now();
alter table public.expenses add column if not exists updated_at timestamptz not null default now();
alter table public.subscriptions add column if not exists updated_at timestamptz not null default now();
alter table public.employees add column if not exists updated_at timestamptz not null default now();

-- now() rather than the wall clock: a transaction's rows all carry its start,
-- which is what the clients' checkpoint rule reasons about. An update that
-- changes nothing keeps the version (and so stays out of the audit trail).
create or replace function public.nv_touch_updated_at() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if tg_op = 'UPDATE' then
    new.updated_at := old.updated_at;
    if new is not distinct from old then
      return new;
    end if;
  end if;
  new.updated_at := now();
  return new;
end
$$;

create trigger nv_touch_updated_at before insert or update on public.workspaces
  for each row execute function public.nv_touch_updated_at();
create trigger nv_touch_updated_at before insert or update on public.workspace_members
  for each row execute function public.nv_touch_updated_at();
create trigger nv_touch_updated_at before insert or update on public.workspace_invitations
  for each row execute function public.nv_touch_updated_at();
create trigger nv_touch_updated_at before insert or update on public.studio_dropdown_options
  for each row execute function public.nv_touch_updated_at();
create trigger nv_touch_updated_at before insert or update on public.projects
  for each row execute function public.nv_touch_updated_at();
create trigger nv_touch_updated_at before insert or update on public.revenues
  for each row execute function public.nv_touch_updated_at();
create trigger nv_touch_updated_at before insert or update on public.expenses
  for each row execute function public.nv_touch_updated_at();
create trigger nv_touch_updated_at before insert or update on public.subscriptions
  for each row execute function public.nv_touch_updated_at();
create trigger nv_touch_updated_at before insert or update on public.employees
  for each row execute function public.nv_touch_updated_at();

-- Keyset pages on (updated_at, id) within a studio.
create index if not exists workspaces_sync_idx on public.workspaces (id, updated_at);
create index if not exists workspace_members_sync_idx on public.workspace_members (workspace_id, updated_at, id);
create index if not exists workspace_invitations_sync_idx on public.workspace_invitations (workspace_id, updated_at, id);
create index if not exists studio_dropdown_options_sync_idx on public.studio_dropdown_options (workspace_id, updated_at, id);
create index if not exists projects_sync_idx on public.projects (workspace_id, updated_at, id);
create index if not exists revenues_sync_idx on public.revenues (workspace_id, updated_at, id);
create index if not exists expenses_sync_idx on public.expenses (workspace_id, updated_at, id);
create index if not exists subscriptions_sync_idx on public.subscriptions (workspace_id, updated_at, id);
create index if not exists employees_sync_idx on public.employees (workspace_id, updated_at, id);

-------------------------------------------------------------------------------
-- Tombstones
-------------------------------------------------------------------------------

-- No reference to the studio: the tombstones of a removed membership outlive
-- the studio it belonged to.
create table public.deleted_rows (
  id bigserial primary key,
  table_name text not null,
  row_id text not null,
  workspace_id uuid,
  -- for workspace_members: whose membership ended
  user_id uuid,
  deleted_at timestamptz not null default now()
);
create index deleted_rows_workspace_idx on public.deleted_rows (workspace_id, deleted_at);
create index deleted_rows_user_idx on public.deleted_rows (user_id, deleted_at) where user_id is not null;
create index deleted_rows_deleted_at_idx on public.deleted_rows (deleted_at);

-- The rules of the deleted row's own table: revenues with view_revenues,
-- expenses with view_expenses (or manage_team, which reads salary rows),
-- everything else with membership. A tombstone holds only an id.
alter table public.deleted_rows enable row level security;
create policy deleted_rows_select on public.deleted_rows for select to authenticated
  using ((workspace_id in (select public.nv_my_workspaces())
          and (table_name <> 'revenues'
               or workspace_id in (select public.nv_workspaces_with('view_revenues')))
          and (table_name <> 'expenses'
               or workspace_id in (select public.nv_workspaces_with('view_expenses'))
               or workspace_id in (select public.nv_workspaces_with('manage_team'))))
         or user_id = auth.uid());
revoke insert, update, delete, truncate on public.deleted_rows from anon, authenticated;
revoke all on sequence public.deleted_rows_id_seq from anon, authenticated;

-- Removes tombstones past the retention period, at most max_rows of them
-- (oldest first) when given. Returns how many went.
create or replace function public.prune_deleted_rows(max_rows integer default null) returns bigint
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  n bigint;
begin
  delete from public.deleted_rows d
  where d.id in (select x.id from public.deleted_rows x
                 where x.deleted_at < now() - make_interval(days => public.nv_sync_retention_days())
                 order by x.deleted_at
                 limit max_rows);
  get diagnostics n = row_count;
  return n;
end
$$;

-- Every 500th tombstone also prunes (a bounded batch), so the table stays
-- small without a scheduled job.
create or replace function public.nv_record_deletion() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  ws uuid;
  who uuid;
  n bigint;
begin
  -- one branch per shape: a field the deleted row lacks is never named
  if tg_table_name = 'workspaces' then
    ws := old.id;
  elsif tg_table_name = 'workspace_members' then
    ws := old.workspace_id;
    who := old.user_id;
  else
    ws := old.workspace_id;
  end if;
  -- Rows removed together with their studio need no tombstone of their own:
  -- nobody reads that studio any more. Memberships keep theirs, which is how
  -- each former member learns the studio is gone.
  if who is null and tg_table_name <> 'workspaces'
     and not exists (select 1 from public.workspaces w where w.id = ws) then
    return null;
  end if;
  insert into public.deleted_rows (table_name, row_id, workspace_id, user_id)
  values (tg_table_name, old.id::text, ws, who)
  returning id into n;
  if n % 500 = 0 then
    perform public.prune_deleted_rows(5000);
  end if;
  return null;
end
$$;

create trigger nv_record_deletion after delete on public.workspaces
  for each row execute function public.nv_record_deletion();
create trigger nv_record_deletion after delete on public.workspace_members
  for each row execute function public.nv_record_deletion();
create trigger nv_record_deletion after delete on public.workspace_invitations
  for each row execute function public.nv_record_deletion();
create trigger nv_record_deletion after delete on public.studio_dropdown_options
  for each row execute function public.nv_record_deletion();
create trigger nv_record_deletion after delete on public.projects
  for each row execute function public.nv_record_deletion();
create trigger nv_record_deletion after delete on public.revenues
  for each row execute function public.nv_record_deletion();
create trigger nv_record_deletion after delete on public.expenses
  for each row execute function public.nv_record_deletion();
create trigger nv_record_deletion after delete on public.subscriptions
  for each row execute function public.nv_record_deletion();
create trigger nv_record_deletion after delete on public.employees
  for each row execute function public.nv_record_deletion();

-------------------------------------------------------------------------------
-- Who may call what
-------------------------------------------------------------------------------

revoke execute on function public.nv_touch_updated_at(), public.nv_record_deletion()
  from public, anon, authenticated, service_role;
revoke execute on function public.nv_oldest_open_transaction() from public, anon, authenticated;
revoke execute on function public.prune_deleted_rows(integer) from public, anon, authenticated;
revoke execute on function public.sync_clock() from public, anon;
grant execute on function public.sync_clock() to authenticated, service_role;
grant execute on function public.prune_deleted_rows(integer) to service_role;
grant execute on function public.nv_oldest_open_transaction() to service_role;

-- deleted_rows is read when catching up, not streamed: it stays out of the
-- hosted change stream's publication.
