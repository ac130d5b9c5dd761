-- A paid month stays paid.
--
-- The unique key on (studio, employee, payroll period) is what keeps the
-- payroll run from paying a month twice. Whoever could clear or change the
-- employee of a salary row took the month out of that key, and the next run
-- paid it again. So the employee and the period of a salary row (both set)
-- change only with the right to manage the team, clearing included. The one
-- exception is the employee's own deletion: its key action clears the
-- reference once the employee row is gone (the deleter held the team right
-- already, but a studio being deleted may have lost its memberships first).

create or replace function public.nv_guard_payroll_period() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  if auth.uid() is null then
    return new;
  end if;
  if tg_op = 'INSERT' then
    if new.payroll_period is null then
      return new;
    end if;
  elsif new.payroll_period is not distinct from old.payroll_period
        and (new.employee_id is not distinct from old.employee_id
             or new.payroll_period is null
             -- the employee's deletion clears the reference
             or (new.employee_id is null
                 and not exists (select 1 from public.employees e where e.id = old.employee_id))) then
    return new;
  end if;
  if not public.nv_can(new.workspace_id, 'manage_team') then
    raise exception 'only those who manage the team record salary payments' using errcode = '42501';
  end if;
  return new;
end
$$;

revoke execute on function public.nv_guard_payroll_period() from public, anon, authenticated, service_role;
