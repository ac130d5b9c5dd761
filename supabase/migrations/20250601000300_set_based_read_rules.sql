-- Read rules evaluated once per statement.
--
-- The read policies first called nv_is_member()/nv_can() for every row; with
-- the same rule written as "workspace_id in (the caller's studios)" the planner
-- evaluates the set once (a hashed subplan), which keeps reading a studio's
-- lists cheap as they grow. Who may read what is unchanged.

-- The studios the caller belongs to.
create or replace function public.nv_my_workspaces() returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select m.workspace_id from public.workspace_members m where m.user_id = auth.uid()
$$;

-- The studios in which the caller holds a right (the same rule as nv_can).
create or replace function public.nv_workspaces_with(perm text) returns setof uuid
language sql stable security definer
set search_path = ''
as $$
  select m.workspace_id from public.workspace_members m
  where m.user_id = auth.uid()
    and (m.role = 'owner'
         or coalesce((public.nv_effective_permissions(m.permissions, m.role) ->> perm)::boolean, false))
$$;

revoke execute on function public.nv_my_workspaces() from public, anon;
revoke execute on function public.nv_workspaces_with(text) from public, anon;
grant execute on function public.nv_my_workspaces() to authenticated, service_role;
grant execute on function public.nv_workspaces_with(text) to authenticated, service_role;

alter policy workspace_members_select on public.workspace_members
  using (workspace_id in (select public.nv_my_workspaces()));
alter policy studio_dropdown_options_select on public.studio_dropdown_options
  using (workspace_id in (select public.nv_my_workspaces()));
alter policy projects_select on public.projects
  using (workspace_id in (select public.nv_my_workspaces()));
alter policy subscriptions_select on public.subscriptions
  using (workspace_id in (select public.nv_my_workspaces()));
alter policy employees_select on public.employees
  using (workspace_id in (select public.nv_my_workspaces()));
alter policy revenues_select on public.revenues
  using (workspace_id in (select public.nv_workspaces_with('view_revenues')));
alter policy expenses_select on public.expenses
  using (workspace_id in (select public.nv_workspaces_with('view_expenses')));
