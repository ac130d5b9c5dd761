-- Studios, memberships, invitations, option lists and the money records.
-- Every record belongs to one studio (workspace) and disappears with it.
-- Money is numeric(14,2): it reaches clients as JSON numbers.

-------------------------------------------------------------------------------
-- Permission maps
-------------------------------------------------------------------------------

-- The nine rights of a membership, in the order clients write them.
create or replace function public.nv_permission_keys() returns text[]
language sql immutable parallel safe
set search_path = ''
as $$
  select array['create_project', 'edit_project', 'delete_project',
               'view_expenses', 'add_expense', 'delete_expense',
               'view_revenues', 'add_revenue', 'manage_team']
$$;

-- A stored permission map: a JSON object whose keys are among the nine rights
-- and whose values are booleans. An empty object means "role defaults".
create or replace function public.nv_is_permission_map(p jsonb) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select case when jsonb_typeof(p) = 'object' then not exists (
           select 1 from jsonb_each(p) e
           where e.key <> all (public.nv_permission_keys())
              or jsonb_typeof(e.value) <> 'boolean')
         else false end
$$;

-- The full permission set: what an owner holds.
create or replace function public.nv_full_permissions() returns jsonb
language sql immutable parallel safe
set search_path = ''
as $$
  select jsonb_object_agg(k, true order by o)
  from unnest(public.nv_permission_keys()) with ordinality as t(k, o)
$$;

-------------------------------------------------------------------------------
-- Tables
-------------------------------------------------------------------------------

create table public.workspaces (
  id uuid primary key default gen_random_uuid(),
  -- The creator; when that account is deleted the studio stays with its
  -- other members and the reference becomes null.
  user_id uuid default auth.uid() references auth.users (id) on delete set null,
  studio_name text not null default 'Untitled Studio'
    check (char_length(btrim(studio_name)) between 1 and 100),
  currency_code text not null default 'USD'
    check (char_length(btrim(currency_code)) between 1 and 10),
  starting_balance numeric(14,2) not null default 0,
  created_at timestamptz not null default now()
);
create index workspaces_user_id_idx on public.workspaces (user_id);

create table public.workspace_members (
  id uuid primary key default gen_random_uuid(),
  workspace_id uuid not null references public.workspaces (id) on delete cascade,
  user_id uuid not null references auth.users (id) on delete cascade,
  role text not null default 'member' check (char_length(role) between 1 and 50),
  permissions jsonb not null default '{}'::jsonb check (public.nv_is_permission_map(permissions)),
  created_at timestamptz not null default now(),
  unique (workspace_id, user_id)
);
create index workspace_members_user_id_idx on public.workspace_members (user_id);

create table public.workspace_invitations (
  id uuid primary key default gen_random_uuid(),
  workspace_id uuid not null references public.workspaces (id) on delete cascade,
  invited_by uuid default auth.uid() references auth.users (id) on delete set null,
  email text not null
    check (email = lower(btrim(email)) and char_length(email) between 3 and 320 and position('@' in email) > 1),
  -- Ownership is never handed out by invitation.
  role text not null default 'member' check (char_length(role) between 1 and 50 and lower(role) <> 'owner'),
  permissions jsonb not null default '{}'::jsonb check (public.nv_is_permission_map(permissions)),
  status text not null default 'pending' check (status in ('pending', 'accepted', 'declined')),
  created_at timestamptz not null default now()
);
create unique index workspace_invitations_one_pending_idx
  on public.workspace_invitations (workspace_id, lower(email)) where status = 'pending';
create index workspace_invitations_email_idx on public.workspace_invitations (lower(email));

create table public.studio_dropdown_options (
  id uuid primary key default gen_random_uuid(),
  workspace_id uuid not null references public.workspaces (id) on delete cascade,
  dropdown_type text not null check (dropdown_type in (
    'project_status', 'expense_category', 'expense_payment_method', 'revenue_source',
    'employee_department', 'employee_work_type', 'currency', 'role_permission_preset')),
  options jsonb not null default '[]'::jsonb check (jsonb_typeof(options) = 'array'),
  updated_at timestamptz not null default now(),
  created_at timestamptz not null default now(),
  unique (workspace_id, dropdown_type)
);

create table public.projects (
  id uuid primary key default gen_random_uuid(),
  workspace_id uuid not null references public.workspaces (id) on delete cascade,
  name text not null default 'Untitled Project' check (char_length(name) <= 200),
  platforms text[] not null default '{}',
  start_date date,
  target_release_date date,
  status text not null default 'In Development' check (char_length(status) <= 100),
  budget numeric(14,2) not null default 0 check (budget >= 0),
  created_at timestamptz not null default now(),
  -- lets records reference a project of their own studio only
  unique (id, workspace_id)
);
create index projects_workspace_idx on public.projects (workspace_id, created_at desc);

create table public.employees (
  id uuid primary key default gen_random_uuid(),
  workspace_id uuid not null references public.workspaces (id) on delete cascade,
  full_name text not null default 'İsimsiz Çalışan' check (char_length(full_name) <= 200),
  role_title text not null default 'Geliştirici' check (char_length(role_title) <= 200),
  department text not null default 'Engineering' check (char_length(department) <= 100),
  employment_type text not null default 'full_time' check (char_length(employment_type) <= 100),
  base_salary numeric(14,2) not null default 0 check (base_salary >= 0),
  employer_cost numeric(14,2) not null default 0 check (employer_cost >= 0),
  currency_code text not null default 'USD' check (char_length(currency_code) <= 10),
  primary_project_id uuid,
  is_studio_overhead boolean not null default true,
  project_allocations jsonb not null default '[]'::jsonb check (jsonb_typeof(project_allocations) = 'array'),
  hire_date date not null default current_date,
  termination_date date,
  status text not null default 'active' check (char_length(status) <= 50),
  payment_day integer not null default 1 check (payment_day between 1 and 31),
  payment_method text not null default 'Bank Transfer' check (char_length(payment_method) <= 100),
  iban text check (char_length(iban) <= 64),
  notes text check (char_length(notes) <= 4000),
  linked_user_id uuid references auth.users (id) on delete set null,
  created_at timestamptz not null default now(),
  unique (id, workspace_id),
  foreign key (primary_project_id, workspace_id)
    references public.projects (id, workspace_id) on delete set null (primary_project_id)
);
create index employees_workspace_idx on public.employees (workspace_id, full_name);

create table public.revenues (
  id uuid primary key default gen_random_uuid(),
  workspace_id uuid not null references public.workspaces (id) on delete cascade,
  project_id uuid,
  amount numeric(14,2) not null check (amount >= 0),
  date date not null default current_date,
  source text not null default 'other' check (char_length(source) <= 100),
  created_at timestamptz not null default now(),
  foreign key (project_id, workspace_id)
    references public.projects (id, workspace_id) on delete set null (project_id)
);
create index revenues_workspace_idx on public.revenues (workspace_id, date desc);

create table public.expenses (
  id uuid primary key default gen_random_uuid(),
  workspace_id uuid not null references public.workspaces (id) on delete cascade,
  project_id uuid,
  employee_id uuid,
  payroll_period text check (payroll_period ~ '^[0-9]{4}-(0[1-9]|1[0-2])$'),
  amount numeric(14,2) not null check (amount >= 0),
  date date not null default current_date,
  category text not null default 'other' check (char_length(category) <= 100),
  description text not null default '' check (char_length(description) <= 2000),
  payment_method text not null default 'Credit Card' check (char_length(payment_method) <= 100),
  receipt_url text check (char_length(receipt_url) <= 2000),
  created_at timestamptz not null default now(),
  foreign key (project_id, workspace_id)
    references public.projects (id, workspace_id) on delete set null (project_id),
  -- salary expenses stay when the employee record is removed
  foreign key (employee_id, workspace_id)
    references public.employees (id, workspace_id) on delete set null (employee_id)
);
create index expenses_workspace_idx on public.expenses (workspace_id, date desc);
-- A month's salary is paid once, even when two payroll runs race.
create unique index expenses_one_salary_per_period_idx
  on public.expenses (workspace_id, employee_id, payroll_period)
  where employee_id is not null and payroll_period is not null;

create table public.subscriptions (
  id uuid primary key default gen_random_uuid(),
  workspace_id uuid not null references public.workspaces (id) on delete cascade,
  name text not null default 'Untitled Subscription' check (char_length(name) <= 200),
  amount numeric(14,2) not null default 0 check (amount >= 0),
  billing_cycle text not null default 'monthly' check (char_length(billing_cycle) <= 20),
  start_date date not null default current_date,
  shared_across_projects text[] not null default '{}',
  created_at timestamptz not null default now()
);
create index subscriptions_workspace_idx on public.subscriptions (workspace_id, created_at desc);

-------------------------------------------------------------------------------
-- Triggers
-------------------------------------------------------------------------------

-- A new account whose sign-up metadata names a studio gets that studio.
-- Invited sign-ups ("has_invite" = "true") get none: they join the inviting
-- studio. The metadata is only data here and grants nothing.
create or replace function public.nv_handle_new_user() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  meta jsonb := coalesce(new.raw_user_meta_data, '{}'::jsonb);
  studio text;
  currency text;
begin
  if jsonb_typeof(meta) <> 'object' then
    return new;
  end if;
  if lower(btrim(coalesce(meta ->> 'has_invite', ''))) = 'true' then
    return new;
  end if;
  if coalesce(jsonb_typeof(meta -> 'studio_name'), '') <> 'string' then
    return new;
  end if;
  studio := left(btrim(meta ->> 'studio_name'), 100);
  if studio = '' then
    return new;
  end if;
  currency := case when jsonb_typeof(meta -> 'currency_code') = 'string'
                   then left(btrim(meta ->> 'currency_code'), 10) end;
  if currency is null or currency = '' then
    currency := 'USD';
  end if;
  insert into public.workspaces (user_id, studio_name, currency_code)
  values (new.id, studio, currency);
  return new;
end
$$;

create trigger nv_on_auth_user_created
  after insert on auth.users
  for each row execute function public.nv_handle_new_user();

-- The creator of a studio becomes its owner with every right. This trigger is
-- the only way anyone becomes an owner.
create or replace function public.nv_handle_new_workspace() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  if new.user_id is not null then
    insert into public.workspace_members (workspace_id, user_id, role, permissions)
    values (new.id, new.user_id, 'owner', public.nv_full_permissions());
  end if;
  return new;
end
$$;

create trigger nv_on_workspace_created
  after insert on public.workspaces
  for each row execute function public.nv_handle_new_workspace();

-- Guards that hold for every caller, the platform's service role included.
create or replace function public.nv_guard_membership() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if tg_op = 'INSERT' then
    if lower(new.role) = 'owner' and not exists (
        select 1 from public.workspaces w
        where w.id = new.workspace_id and w.user_id = new.user_id) then
      raise exception 'only the creator of a studio is its owner'
        using errcode = '42501';
    end if;
  else
    if new.workspace_id <> old.workspace_id or new.user_id <> old.user_id then
      raise exception 'a membership cannot move to another studio or user'
        using errcode = '42501';
    end if;
    if lower(new.role) = 'owner' and lower(old.role) <> 'owner' then
      raise exception 'nobody can be made owner of a studio'
        using errcode = '42501';
    end if;
  end if;
  return new;
end
$$;

create trigger nv_guard_membership
  before insert or update on public.workspace_members
  for each row execute function public.nv_guard_membership();

-- Records stay in the studio they were created in.
create or replace function public.nv_keep_workspace() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if new.workspace_id is distinct from old.workspace_id then
    raise exception 'a record cannot be moved to another studio'
      using errcode = '42501';
  end if;
  return new;
end
$$;

create trigger nv_keep_workspace before update on public.workspace_invitations
  for each row execute function public.nv_keep_workspace();
create trigger nv_keep_workspace before update on public.studio_dropdown_options
  for each row execute function public.nv_keep_workspace();
create trigger nv_keep_workspace before update on public.projects
  for each row execute function public.nv_keep_workspace();
create trigger nv_keep_workspace before update on public.employees
  for each row execute function public.nv_keep_workspace();
create trigger nv_keep_workspace before update on public.revenues
  for each row execute function public.nv_keep_workspace();
create trigger nv_keep_workspace before update on public.expenses
  for each row execute function public.nv_keep_workspace();
create trigger nv_keep_workspace before update on public.subscriptions
  for each row execute function public.nv_keep_workspace();

-- A deleted project also leaves the subscriptions shared across it and the
-- employees' allocation lists, so the remaining shares add up again.
create or replace function public.nv_handle_project_deleted() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  update public.subscriptions s
     set shared_across_projects = array_remove(s.shared_across_projects, old.id::text)
   where s.workspace_id = old.workspace_id
     and old.id::text = any (s.shared_across_projects);
  update public.employees e
     set project_allocations = coalesce((
           select jsonb_agg(a.item order by a.ord)
           from jsonb_array_elements(e.project_allocations) with ordinality as a(item, ord)
           where not (jsonb_typeof(a.item) = 'object' and a.item ->> 'project_id' = old.id::text)),
         '[]'::jsonb)
   where e.workspace_id = old.workspace_id
     and exists (select 1 from jsonb_array_elements(e.project_allocations) x
                 where jsonb_typeof(x) = 'object' and x ->> 'project_id' = old.id::text);
  return old;
end
$$;

create trigger nv_on_project_deleted
  after delete on public.projects
  for each row execute function public.nv_handle_project_deleted();
