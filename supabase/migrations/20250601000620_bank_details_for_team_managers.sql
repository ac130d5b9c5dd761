-- Bank details for those who manage the team.
--
-- An employee's IBAN and notes were columns of `employees`, which every member
-- of the studio reads (the team list with its salary figures is for everyone),
-- so viewers read every colleague's bank account through the REST interface,
-- embeds and the change feed, while the screens showed it to managers only.
-- They move to a table of their own that only members with `manage_team`
-- read or write. Every way in follows from its row rule: REST and embeds see
-- no row, and the change feed re-reads each change under the subscriber's own
-- rights (on the hosted service the same rules decide for the publication).
-- A separate table rather than column rights: `select *` and the change
-- feed's whole-row reads keep working for every member.

create table public.employee_bank_details (
  -- The employee's id: one row per employee, gone with the employee.
  id uuid primary key,
  workspace_id uuid not null,
  iban text check (char_length(iban) <= 64),
  notes text check (char_length(notes) <= 4000),
  updated_at timestamptz not null default now(),
  foreign key (id, workspace_id) references public.employees (id, workspace_id) on delete cascade
);
create index employee_bank_details_workspace_idx on public.employee_bank_details (workspace_id);

-- Existing details move without loss, then leave the table everyone reads.
insert into public.employee_bank_details (id, workspace_id, iban, notes)
select e.id, e.workspace_id, e.iban, e.notes
from public.employees e
where e.iban is not null or e.notes is not null;

alter table public.employees drop column iban, drop column notes;

alter table public.employee_bank_details enable row level security;
create policy employee_bank_details_select on public.employee_bank_details for select to authenticated
  using (workspace_id in (select public.nv_workspaces_with('manage_team')));
create policy employee_bank_details_insert on public.employee_bank_details for insert to authenticated
  with check (public.nv_can(workspace_id, 'manage_team'));
create policy employee_bank_details_update on public.employee_bank_details for update to authenticated
  using (public.nv_can(workspace_id, 'manage_team'))
  with check (public.nv_can(workspace_id, 'manage_team'));
create policy employee_bank_details_delete on public.employee_bank_details for delete to authenticated
  using (public.nv_can(workspace_id, 'manage_team'));
-- Only row rules decide; anonymous callers reach no table.
revoke all on public.employee_bank_details from anon;

create trigger nv_keep_workspace before update on public.employee_bank_details
  for each row execute function public.nv_keep_workspace();

-- The money trail kept the details as part of the employee's row; it keeps
-- them as an edit of the employee (readable, like the rest of the employees'
-- trail, by those who manage the team). Rows removed with their employee
-- leave nothing more: the employee's own deletion is in the trail.
create or replace function public.nv_audit_bank_details() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  emp uuid := coalesce(new.id, old.id);
  ws uuid := coalesce(new.workspace_id, old.workspace_id);
  name text;
  before_row jsonb := jsonb_build_object('iban', old.iban, 'notes', old.notes);
  after_row jsonb := jsonb_build_object('iban', new.iban, 'notes', new.notes);
begin
  if tg_op = 'INSERT' then
    before_row := jsonb_build_object('iban', null, 'notes', null);
  elsif tg_op = 'DELETE' then
    after_row := jsonb_build_object('iban', null, 'notes', null);
  end if;
  if before_row = after_row then
    return null;
  end if;
  select e.full_name into name from public.employees e where e.id = emp;
  if not found then
    return null;
  end if;
  insert into public.audit_log (workspace_id, table_name, record_id, action, changed_by, old_data, new_data)
  values (ws, 'employees', emp, 'UPDATE', auth.uid(),
          before_row || jsonb_build_object('full_name', name),
          after_row || jsonb_build_object('full_name', name));
  return null;
end
$$;

revoke execute on function public.nv_audit_bank_details() from public, anon, authenticated, service_role;

create trigger nv_audit after insert or update or delete on public.employee_bank_details
  for each row execute function public.nv_audit_bank_details();

do $$
begin
  if exists (select 1 from pg_publication where pubname = 'supabase_realtime') then
    alter publication supabase_realtime add table public.employee_bank_details;
  end if;
end
$$;
