-- Who changed the studio's money, what and when: every insert, update and
-- delete of expenses, revenues, subscriptions and employees, and every change
-- of a studio's starting balance. Readable by those who manage the studio;
-- written only by the trigger.

create table public.audit_log (
  id bigint generated always as identity primary key,
  workspace_id uuid not null references public.workspaces (id) on delete cascade,
  table_name text not null,
  record_id uuid not null,
  action text not null check (action in ('INSERT', 'UPDATE', 'DELETE')),
  changed_by uuid default auth.uid(),
  changed_at timestamptz not null default now(),
  old_data jsonb,
  new_data jsonb
);
create index audit_log_workspace_idx on public.audit_log (workspace_id, changed_at desc);

alter table public.audit_log enable row level security;
create policy audit_log_select on public.audit_log for select to authenticated
  using (public.nv_can(workspace_id, 'manage_team'));
revoke insert, update, delete, truncate on public.audit_log from anon, authenticated;

create or replace function public.nv_audit_money() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  ws uuid;
  rec uuid;
  before_row jsonb;
  after_row jsonb;
begin
  if tg_op = 'DELETE' then
    ws := old.workspace_id;
    rec := old.id;
    before_row := to_jsonb(old);
  elsif tg_op = 'INSERT' then
    ws := new.workspace_id;
    rec := new.id;
    after_row := to_jsonb(new);
  else
    ws := new.workspace_id;
    rec := new.id;
    before_row := to_jsonb(old);
    after_row := to_jsonb(new);
    if before_row = after_row then
      return null;
    end if;
  end if;
  -- Rows removed together with their studio leave no trail behind.
  if not exists (select 1 from public.workspaces w where w.id = ws) then
    return null;
  end if;
  insert into public.audit_log (workspace_id, table_name, record_id, action, changed_by, old_data, new_data)
  values (ws, tg_table_name, rec, tg_op, auth.uid(), before_row, after_row);
  return null;
end
$$;

create or replace function public.nv_audit_starting_balance() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  insert into public.audit_log (workspace_id, table_name, record_id, action, changed_by, old_data, new_data)
  values (new.id, 'workspaces', new.id, 'UPDATE', auth.uid(),
          jsonb_build_object('starting_balance', old.starting_balance),
          jsonb_build_object('starting_balance', new.starting_balance));
  return null;
end
$$;

create trigger nv_audit after insert or update or delete on public.expenses
  for each row execute function public.nv_audit_money();
create trigger nv_audit after insert or update or delete on public.revenues
  for each row execute function public.nv_audit_money();
create trigger nv_audit after insert or update or delete on public.subscriptions
  for each row execute function public.nv_audit_money();
create trigger nv_audit after insert or update or delete on public.employees
  for each row execute function public.nv_audit_money();
create trigger nv_audit_starting_balance after update of starting_balance on public.workspaces
  for each row when (old.starting_balance is distinct from new.starting_balance)
  execute function public.nv_audit_starting_balance();
