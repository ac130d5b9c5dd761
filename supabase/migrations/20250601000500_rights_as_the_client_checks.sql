-- Rights as the client checks them: three the earlier rules left wider, one
-- they left narrower.

-------------------------------------------------------------------------------
-- The money trail: revenue and expense rows only for those who may see them
-------------------------------------------------------------------------------

-- The trail keeps whole rows. A manager without the right to see revenues or
-- expenses is shown neither screen, so the trail does not show them either.
drop policy audit_log_select on public.audit_log;
create policy audit_log_select on public.audit_log for select to authenticated
  using (workspace_id in (select public.nv_workspaces_with('manage_team'))
         and (table_name <> 'revenues' or workspace_id in (select public.nv_workspaces_with('view_revenues')))
         and (table_name <> 'expenses' or workspace_id in (select public.nv_workspaces_with('view_expenses'))));

-------------------------------------------------------------------------------
-- Salary payments: written by the payroll run, for those who manage the team
-------------------------------------------------------------------------------

-- Without the right to add expenses, a team manager writes the payroll run's
-- rows only: a salary for an employee and a month, without a receipt.
drop policy expenses_insert on public.expenses;
create policy expenses_insert on public.expenses for insert to authenticated
  with check (public.nv_can(workspace_id, 'add_expense')
              or (employee_id is not null and payroll_period is not null
                  and category = 'salaries' and receipt_url is null
                  and public.nv_can(workspace_id, 'manage_team')));

-- A payroll period marks an employee's month as paid (the run skips them), so
-- only those who manage the team set or move one. Editing such an expense
-- otherwise stays with those who add expenses; clearing its employee (as the
-- employee's deletion does) is allowed. Requests without a user (the service
-- key, the database's own jobs) are not limited here.
create or replace function public.nv_guard_payroll_period() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  if auth.uid() is null then
    return new;
  end if;
  if (tg_op = 'INSERT' and new.payroll_period is not null)
     or (tg_op = 'UPDATE'
         and (new.payroll_period is distinct from old.payroll_period
              or (new.payroll_period is not null and new.employee_id is not null
                  and new.employee_id is distinct from old.employee_id))) then
    if not public.nv_can(new.workspace_id, 'manage_team') then
      raise exception 'only those who manage the team record salary payments' using errcode = '42501';
    end if;
  end if;
  return new;
end
$$;

revoke execute on function public.nv_guard_payroll_period() from public, anon, authenticated, service_role;

create trigger nv_guard_payroll_period
  before insert or update on public.expenses
  for each row execute function public.nv_guard_payroll_period();

-------------------------------------------------------------------------------
-- The payroll run reads which employees a month already paid
-------------------------------------------------------------------------------

-- The run needs the right to manage the team, not to see expenses, and it asks
-- which employees a month already paid. Salary rows (employee and period set)
-- are therefore readable by team managers too: they hold what the team list
-- shows every member (each employee's monthly cost) and when it was paid.
alter policy expenses_select on public.expenses
  using (workspace_id in (select public.nv_workspaces_with('view_expenses'))
         or (employee_id is not null and payroll_period is not null
             and workspace_id in (select public.nv_workspaces_with('manage_team'))));

-------------------------------------------------------------------------------
-- A deleted studio's receipts, in whatever case their folder was written
-------------------------------------------------------------------------------

-- The storage rules read a receipt's folder as the studio id in any letter
-- case, so the clean-up matches it the same way.
create or replace function public.nv_remove_studio_receipts() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  -- The hosted platform refuses direct deletes from storage tables unless asked.
  perform set_config('storage.allow_delete_query', 'true', true);
  delete from storage.objects
  where bucket_id = 'receipts' and lower(name) like old.id::text || '/%';
  return old;
end
$$;
