-- Who may do what. The public key is public and any signed-in user can call
-- the REST interface directly, so every right the client checks is enforced
-- here as well: row-level security on every table, guards for what policies
-- cannot express (column rules), and procedures for the invitation flow.

-------------------------------------------------------------------------------
-- Effective permissions: one rule for the database and the client
-------------------------------------------------------------------------------

-- Role defaults: "owner" and "partner" hold every right, "member" the member
-- set, every other role (any letter case is folded) the read-only set.
create or replace function public.nv_role_permissions(role text) returns jsonb
language sql immutable parallel safe
set search_path = ''
as $$
  select case lower(coalesce(role, 'member'))
    when 'owner' then public.nv_full_permissions()
    when 'partner' then public.nv_full_permissions()
    when 'member' then jsonb_build_object(
      'create_project', true, 'edit_project', true, 'delete_project', false,
      'view_expenses', true, 'add_expense', true, 'delete_expense', false,
      'view_revenues', true, 'add_revenue', false, 'manage_team', false)
    else jsonb_build_object(
      'create_project', false, 'edit_project', false, 'delete_project', false,
      'view_expenses', true, 'add_expense', false, 'delete_expense', false,
      'view_revenues', true, 'add_revenue', false, 'manage_team', false)
  end
$$;

-- A stored map read with its role as fallback: an absent or empty map gives
-- the role defaults; otherwise a missing right is granted only for
-- "view_expenses", and a value that is not a boolean grants nothing.
create or replace function public.nv_effective_permissions(permissions jsonb, role text) returns jsonb
language sql immutable parallel safe
set search_path = ''
as $$
  select case
    when permissions is null or jsonb_typeof(permissions) <> 'object' or permissions = '{}'::jsonb
      then public.nv_role_permissions(role)
    else (
      select jsonb_object_agg(k,
               case when jsonb_typeof(permissions -> k) = 'boolean' then (permissions ->> k)::boolean
                    when permissions ? k then false
                    else k = 'view_expenses' end
               order by o)
      from unnest(public.nv_permission_keys()) with ordinality as t(k, o))
  end
$$;

-- The caller's role in a studio, or null for a non-member.
create or replace function public.nv_role(ws uuid) returns text
language sql stable security definer
set search_path = ''
as $$
  select m.role from public.workspace_members m
  where m.workspace_id = ws and m.user_id = auth.uid()
$$;

create or replace function public.nv_is_member(ws uuid) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (select 1 from public.workspace_members m
                 where m.workspace_id = ws and m.user_id = auth.uid())
$$;

-- can(studio, right): the role exactly "owner" passes every check; any other
-- member holds what the effective permission map grants; non-members nothing.
create or replace function public.nv_can(ws uuid, perm text) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select coalesce((
    select case when m.role = 'owner' then true
                else coalesce((public.nv_effective_permissions(m.permissions, m.role) ->> perm)::boolean, false)
           end
    from public.workspace_members m
    where m.workspace_id = ws and m.user_id = auth.uid()), false)
$$;

-- The caller's e-mail address, lower-cased, once the account has confirmed it.
create or replace function public.nv_my_email() returns text
language sql stable security definer
set search_path = ''
as $$
  select lower(u.email) from auth.users u
  where u.id = auth.uid() and u.email_confirmed_at is not null and u.deleted_at is null
$$;

-- Storage paths begin with a studio id; anything else names no studio.
create or replace function public.nv_try_uuid(value text) returns uuid
language sql immutable parallel safe
set search_path = ''
as $$
  select case when value ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
              then value::uuid end
$$;

-------------------------------------------------------------------------------
-- Column rules that policies cannot express
-------------------------------------------------------------------------------

-- On a studio, name and currency follow manage_team, the starting balance only
-- the roles exactly "owner" and "partner", and the creator never changes
-- (except when the account is deleted and the reference becomes null).
create or replace function public.nv_guard_workspace_update() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if new.user_id is distinct from old.user_id
     and not (new.user_id is null and pg_trigger_depth() > 1) then
    raise exception 'the creator of a studio cannot change' using errcode = '42501';
  end if;
  if current_user in ('anon', 'authenticated') then
    if (new.studio_name is distinct from old.studio_name
        or new.currency_code is distinct from old.currency_code)
       and not public.nv_can(old.id, 'manage_team') then
      raise exception 'permission denied to change the studio' using errcode = '42501';
    end if;
    if new.starting_balance is distinct from old.starting_balance
       and coalesce(public.nv_role(old.id), '') not in ('owner', 'partner') then
      raise exception 'only the owner or a partner may change the starting balance'
        using errcode = '42501';
    end if;
  end if;
  return new;
end
$$;

create trigger nv_guard_workspace_update
  before update on public.workspaces
  for each row execute function public.nv_guard_workspace_update();

-------------------------------------------------------------------------------
-- Row-level security
-------------------------------------------------------------------------------

alter table public.workspaces enable row level security;
alter table public.workspace_members enable row level security;
alter table public.workspace_invitations enable row level security;
alter table public.studio_dropdown_options enable row level security;
alter table public.projects enable row level security;
alter table public.employees enable row level security;
alter table public.revenues enable row level security;
alter table public.expenses enable row level security;
alter table public.subscriptions enable row level security;

-- workspaces: the creator also reads the row it just inserted (the owner
-- membership does not exist yet when the inserted row is returned).
create policy workspaces_select on public.workspaces for select to authenticated
  using (user_id = auth.uid() or public.nv_is_member(id));
create policy workspaces_insert on public.workspaces for insert to authenticated
  with check (user_id = auth.uid());
create policy workspaces_update on public.workspaces for update to authenticated
  using (public.nv_can(id, 'manage_team') or public.nv_role(id) in ('owner', 'partner'))
  with check (public.nv_can(id, 'manage_team') or public.nv_role(id) in ('owner', 'partner'));
create policy workspaces_delete on public.workspaces for delete to authenticated
  using (public.nv_role(id) = 'owner');

-- workspace_members: rows are created only by the studio trigger and the
-- invitation procedure. Owner rows are untouchable; nobody becomes owner.
create policy workspace_members_select on public.workspace_members for select to authenticated
  using (public.nv_is_member(workspace_id));
create policy workspace_members_update on public.workspace_members for update to authenticated
  using (public.nv_can(workspace_id, 'manage_team') and lower(role) <> 'owner')
  with check (public.nv_can(workspace_id, 'manage_team') and lower(role) <> 'owner');
create policy workspace_members_delete on public.workspace_members for delete to authenticated
  using (lower(role) <> 'owner'
         and (public.nv_can(workspace_id, 'manage_team') or user_id = auth.uid()));

-- workspace_invitations: status changes only through the procedures below.
create policy workspace_invitations_select on public.workspace_invitations for select to authenticated
  using (public.nv_is_member(workspace_id) or email = public.nv_my_email());
create policy workspace_invitations_insert on public.workspace_invitations for insert to authenticated
  with check (public.nv_can(workspace_id, 'manage_team')
              and invited_by = auth.uid()
              and status = 'pending'
              and email = lower(btrim(email))
              and lower(role) <> 'owner');
create policy workspace_invitations_delete on public.workspace_invitations for delete to authenticated
  using (public.nv_can(workspace_id, 'manage_team'));

create policy studio_dropdown_options_select on public.studio_dropdown_options for select to authenticated
  using (public.nv_is_member(workspace_id));
create policy studio_dropdown_options_insert on public.studio_dropdown_options for insert to authenticated
  with check (public.nv_can(workspace_id, 'manage_team'));
create policy studio_dropdown_options_update on public.studio_dropdown_options for update to authenticated
  using (public.nv_can(workspace_id, 'manage_team'))
  with check (public.nv_can(workspace_id, 'manage_team'));

create policy projects_select on public.projects for select to authenticated
  using (public.nv_is_member(workspace_id));
create policy projects_insert on public.projects for insert to authenticated
  with check (public.nv_can(workspace_id, 'create_project'));
create policy projects_update on public.projects for update to authenticated
  using (public.nv_can(workspace_id, 'edit_project'))
  with check (public.nv_can(workspace_id, 'edit_project'));
create policy projects_delete on public.projects for delete to authenticated
  using (public.nv_can(workspace_id, 'delete_project'));

create policy revenues_select on public.revenues for select to authenticated
  using (public.nv_can(workspace_id, 'view_revenues'));
create policy revenues_insert on public.revenues for insert to authenticated
  with check (public.nv_can(workspace_id, 'add_revenue'));
create policy revenues_update on public.revenues for update to authenticated
  using (public.nv_can(workspace_id, 'add_revenue'))
  with check (public.nv_can(workspace_id, 'add_revenue'));
create policy revenues_delete on public.revenues for delete to authenticated
  using (public.nv_role(workspace_id) in ('owner', 'partner'));

-- expenses: the payroll run inserts salary rows (employee and period set)
-- for those who manage the team.
create policy expenses_select on public.expenses for select to authenticated
  using (public.nv_can(workspace_id, 'view_expenses'));
create policy expenses_insert on public.expenses for insert to authenticated
  with check (public.nv_can(workspace_id, 'add_expense')
              or (employee_id is not null and payroll_period is not null
                  and public.nv_can(workspace_id, 'manage_team')));
create policy expenses_update on public.expenses for update to authenticated
  using (public.nv_can(workspace_id, 'add_expense'))
  with check (public.nv_can(workspace_id, 'add_expense'));
create policy expenses_delete on public.expenses for delete to authenticated
  using (public.nv_can(workspace_id, 'delete_expense'));

create policy subscriptions_select on public.subscriptions for select to authenticated
  using (public.nv_is_member(workspace_id));
create policy subscriptions_insert on public.subscriptions for insert to authenticated
  with check (public.nv_can(workspace_id, 'add_expense'));
create policy subscriptions_update on public.subscriptions for update to authenticated
  using (public.nv_can(workspace_id, 'add_expense'))
  with check (public.nv_can(workspace_id, 'add_expense'));
create policy subscriptions_delete on public.subscriptions for delete to authenticated
  using (public.nv_can(workspace_id, 'delete_expense')
         or public.nv_role(workspace_id) in ('owner', 'partner'));

create policy employees_select on public.employees for select to authenticated
  using (public.nv_is_member(workspace_id));
create policy employees_insert on public.employees for insert to authenticated
  with check (public.nv_can(workspace_id, 'manage_team'));
create policy employees_update on public.employees for update to authenticated
  using (public.nv_can(workspace_id, 'manage_team'))
  with check (public.nv_can(workspace_id, 'manage_team'));
create policy employees_delete on public.employees for delete to authenticated
  using (public.nv_can(workspace_id, 'manage_team'));

-------------------------------------------------------------------------------
-- Receipts bucket: private; read through short-lived signed addresses.
-- Object paths are "<studio id>/<ms>_<name>".
-------------------------------------------------------------------------------

insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types)
values ('receipts', 'receipts', false, 10485760,
        array['image/jpeg', 'image/png', 'image/webp', 'application/pdf'])
on conflict (id) do update
  set public = excluded.public,
      file_size_limit = excluded.file_size_limit,
      allowed_mime_types = excluded.allowed_mime_types;

create policy "nv receipts read" on storage.objects for select to authenticated
  using (bucket_id = 'receipts'
         and public.nv_can(public.nv_try_uuid((storage.foldername(name))[1]), 'view_expenses'));
create policy "nv receipts upload" on storage.objects for insert to authenticated
  with check (bucket_id = 'receipts'
              and public.nv_can(public.nv_try_uuid((storage.foldername(name))[1]), 'add_expense'));
create policy "nv receipts replace" on storage.objects for update to authenticated
  using (bucket_id = 'receipts'
         and public.nv_can(public.nv_try_uuid((storage.foldername(name))[1]), 'add_expense'))
  with check (bucket_id = 'receipts'
              and public.nv_can(public.nv_try_uuid((storage.foldername(name))[1]), 'add_expense'));
create policy "nv receipts delete" on storage.objects for delete to authenticated
  using (bucket_id = 'receipts'
         and (public.nv_can(public.nv_try_uuid((storage.foldername(name))[1]), 'add_expense')
              or public.nv_can(public.nv_try_uuid((storage.foldername(name))[1]), 'delete_expense')));

-------------------------------------------------------------------------------
-- Procedures
-------------------------------------------------------------------------------

-- What the login screen may learn about an address. To keep accounts from
-- being enumerated, the true answer is given only for an address with a
-- pending invitation (its owner was already told by the invitation e-mail)
-- or for the signed-in caller's own address; any other gets the all-false map.
create or replace function public.check_user_auth_status(email_to_check text) returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  e text := lower(btrim(coalesce(email_to_check, '')));
  nothing constant jsonb := jsonb_build_object('exists', false, 'has_password', false, 'is_invited', false);
  invited_to text;
  is_invited boolean;
  caller_email text;
  account_exists boolean := false;
  has_password boolean := false;
begin
  if e = '' then
    return nothing;
  end if;
  select w.studio_name into invited_to
  from public.workspace_invitations i
  join public.workspaces w on w.id = i.workspace_id
  where i.email = e and i.status = 'pending'
  order by i.created_at desc
  limit 1;
  is_invited := found;
  if auth.uid() is not null then
    select lower(u.email) into caller_email from auth.users u where u.id = auth.uid();
  end if;
  if not is_invited and caller_email is distinct from e then
    return nothing;
  end if;
  select true, coalesce(u.encrypted_password, '') <> ''
    into account_exists, has_password
  from auth.users u
  where lower(u.email) = e and u.deleted_at is null
  limit 1;
  return jsonb_strip_nulls(jsonb_build_object(
    'exists', coalesce(account_exists, false),
    'has_password', coalesce(has_password, false),
    'is_invited', is_invited,
    'studio_name', invited_to));
end
$$;

create or replace function public.check_user_exists_by_email(email_to_check text) returns boolean
language plpgsql stable security definer
set search_path = ''
as $$
begin
  if auth.uid() is null and coalesce(auth.role(), '') <> 'service_role' then
    raise exception 'sign in required' using errcode = '42501';
  end if;
  return exists (select 1 from auth.users u
                 where lower(u.email) = lower(btrim(coalesce(email_to_check, '')))
                   and u.deleted_at is null);
end
$$;

create or replace function public.get_workspace_members_with_emails(ws_id uuid)
returns table (id uuid, workspace_id uuid, user_id uuid, role text, permissions jsonb,
               created_at timestamptz, user_email text, display_name text)
language plpgsql stable security definer
set search_path = ''
as $$
begin
  if not public.nv_is_member(ws_id) then
    raise exception 'not a member of this studio' using errcode = '42501';
  end if;
  return query
    select m.id, m.workspace_id, m.user_id, m.role, m.permissions, m.created_at,
           u.email::text,
           coalesce(nullif(btrim(u.raw_user_meta_data ->> 'display_name'), ''),
                    nullif(btrim(u.raw_user_meta_data ->> 'full_name'), ''),
                    nullif(btrim(u.raw_user_meta_data ->> 'name'), ''))
    from public.workspace_members m
    left join auth.users u on u.id = m.user_id
    where m.workspace_id = ws_id
    order by m.created_at, m.id;
end
$$;

create or replace function public.check_workspace_invitation_eligibility(ws_id uuid, email_to_check text)
returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  e text := lower(btrim(coalesce(email_to_check, '')));
  caller_email text;
begin
  if not public.nv_can(ws_id, 'manage_team') then
    raise exception 'permission denied to invite to this studio' using errcode = '42501';
  end if;
  if e = '' or position('@' in e) < 2 then
    return jsonb_build_object('eligible', false, 'reason', 'invalid_email',
                              'message', 'Geçerli bir e-posta adresi girin.');
  end if;
  select lower(u.email) into caller_email from auth.users u where u.id = auth.uid();
  if e = caller_email then
    return jsonb_build_object('eligible', false, 'reason', 'self_invite',
                              'message', 'Kendi e-posta adresinizi davet edemezsiniz.');
  end if;
  if exists (select 1 from public.workspace_invitations i
             where i.workspace_id = ws_id and i.email = e and i.status = 'pending') then
    return jsonb_build_object('eligible', false, 'reason', 'already_invited',
                              'message', 'Bu kullanıcıya zaten bekleyen bir davet gönderilmiş.');
  end if;
  if exists (select 1 from public.workspace_members m
             join auth.users u on u.id = m.user_id
             where m.workspace_id = ws_id and lower(u.email) = e) then
    return jsonb_build_object('eligible', false, 'reason', 'already_member',
                              'message', 'Bu kullanıcı zaten bu stüdyonun bir üyesidir.');
  end if;
  return jsonb_build_object('eligible', true, 'reason', 'ok', 'message', 'OK');
end
$$;

-- Always a list, newest first; empty for callers without a confirmed address.
create or replace function public.get_my_pending_invitations() returns jsonb
language sql stable security definer
set search_path = ''
as $$
  select coalesce(jsonb_agg(jsonb_strip_nulls(jsonb_build_object(
           'invitation_id', i.id,
           'workspace_id', i.workspace_id,
           'studio_name', w.studio_name,
           'currency_code', w.currency_code,
           'invited_by_email', inviter.email,
           'role', i.role,
           'permissions', i.permissions,
           'created_at', i.created_at))
         order by i.created_at desc, i.id), '[]'::jsonb)
  from public.workspace_invitations i
  join public.workspaces w on w.id = i.workspace_id
  left join auth.users inviter on inviter.id = i.invited_by
  where i.status = 'pending'
    and i.email = public.nv_my_email()
$$;

-- Joining a studio: only through a pending invitation addressed to the
-- caller's confirmed e-mail, with the invitation's role and permissions.
create or replace function public.accept_workspace_invitation(inv_id uuid) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  inv public.workspace_invitations%rowtype;
  my_email text := public.nv_my_email();
begin
  select * into inv from public.workspace_invitations where id = inv_id for update;
  if not found or my_email is null or inv.status <> 'pending' or inv.email <> my_email then
    raise exception 'invitation not found or not addressed to you' using errcode = '42501';
  end if;
  if lower(inv.role) = 'owner' then
    raise exception 'an invitation cannot make an owner' using errcode = '42501';
  end if;
  -- An existing membership (for example the owner's own) is never changed.
  insert into public.workspace_members (workspace_id, user_id, role, permissions)
  values (inv.workspace_id, auth.uid(), inv.role, inv.permissions)
  on conflict (workspace_id, user_id) do nothing;
  update public.workspace_invitations set status = 'accepted' where id = inv.id;
  return jsonb_build_object('workspace_id', inv.workspace_id, 'role', inv.role, 'status', 'accepted');
end
$$;

create or replace function public.decline_workspace_invitation(inv_id uuid) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  inv public.workspace_invitations%rowtype;
  my_email text := public.nv_my_email();
begin
  select * into inv from public.workspace_invitations where id = inv_id for update;
  if not found or my_email is null or inv.status <> 'pending' or inv.email <> my_email then
    raise exception 'invitation not found or not addressed to you' using errcode = '42501';
  end if;
  update public.workspace_invitations set status = 'declined' where id = inv.id;
  return jsonb_build_object('workspace_id', inv.workspace_id, 'status', 'declined');
end
$$;

-- Functions in schema public are executable by the API roles by default;
-- the procedures are narrowed to the callers they serve.
revoke execute on function public.check_user_exists_by_email(text) from public, anon;
revoke execute on function public.get_workspace_members_with_emails(uuid) from public, anon;
revoke execute on function public.check_workspace_invitation_eligibility(uuid, text) from public, anon;
revoke execute on function public.get_my_pending_invitations() from public, anon;
revoke execute on function public.accept_workspace_invitation(uuid) from public, anon;
revoke execute on function public.decline_workspace_invitation(uuid) from public, anon;
grant execute on function public.check_user_auth_status(text) to anon, authenticated, service_role;
grant execute on function public.check_user_exists_by_email(text) to authenticated, service_role;
grant execute on function public.get_workspace_members_with_emails(uuid) to authenticated, service_role;
grant execute on function public.check_workspace_invitation_eligibility(uuid, text) to authenticated, service_role;
grant execute on function public.get_my_pending_invitations() to authenticated, service_role;
grant execute on function public.accept_workspace_invitation(uuid) to authenticated, service_role;
grant execute on function public.decline_workspace_invitation(uuid) to authenticated, service_role;

-------------------------------------------------------------------------------
-- Change streams on the hosted service
-------------------------------------------------------------------------------

do $$
begin
  if exists (select 1 from pg_publication where pubname = 'supabase_realtime') then
    alter publication supabase_realtime add table
      public.workspaces, public.workspace_members, public.workspace_invitations,
      public.studio_dropdown_options, public.projects, public.employees,
      public.revenues, public.expenses, public.subscriptions;
  end if;
end
$$;
