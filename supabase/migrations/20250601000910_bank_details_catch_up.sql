-- Bank details catch up like every record table (20250601000900): the
-- database dates each change in updated_at and leaves a tombstone for each
-- deletion. Their tombstones, like the rows, are for those who manage the
-- team: a tombstone names only the employee, but that the employee's bank
-- details went is the managers' business as well.

create or replace trigger nv_touch_updated_at before insert or update on public.employee_bank_details
  for each row execute function public.nv_touch_updated_at();
create or replace trigger nv_record_deletion after delete on public.employee_bank_details
  for each row execute function public.nv_record_deletion();
create index if not exists employee_bank_details_sync_idx
  on public.employee_bank_details (workspace_id, updated_at, id);

drop policy deleted_rows_select on public.deleted_rows;
create policy deleted_rows_select on public.deleted_rows for select to authenticated
  using ((workspace_id in (select public.nv_my_workspaces())
          and (table_name <> 'revenues'
               or workspace_id in (select public.nv_workspaces_with('view_revenues')))
          and (table_name <> 'expenses'
               or workspace_id in (select public.nv_workspaces_with('view_expenses'))
               or workspace_id in (select public.nv_workspaces_with('manage_team')))
          and (table_name <> 'employee_bank_details'
               or workspace_id in (select public.nv_workspaces_with('manage_team'))))
         or user_id = auth.uid());
