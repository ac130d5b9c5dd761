-- Invitations reach only the person who owns the address, and those who
-- manage a team cannot raise their own or anyone's rights above their own.
--
-- 1. One e-mail comparison everywhere: trimmed, ASCII letters folded, every
--    other character compared as it is. PostgreSQL's lower() folds Unicode
--    (the Kelvin sign K becomes k), so a look-alike address would otherwise
--    match another person's invitation.
-- 2. Invitations are seen, accepted and declined only for a proven address:
--    confirmed by a mailed code or link. An account that a server confirmed
--    without a mail round trip carries "email_verified": false in its app
--    metadata (which only the auth service writes) until one comes back.
-- 3. The first studio is created when the address is confirmed, from the
--    metadata in force then, not when the account row first appears.
-- 4. Team rights: nobody changes their own membership, a right can be granted
--    only by someone who holds it, and only the owner or a partner makes a
--    partner (a partner holds owner-level rights over revenues and treasury).
-- 5. A deleted studio takes its receipts' metadata with it.
-- 6. Trigger functions cannot be called through the REST interface.

create or replace function public.nv_email_key(address text) returns text
language sql immutable parallel safe
set search_path = ''
as $$
  select lower(btrim(address) collate "C")
$$;

-- The caller's address once it is confirmed and proven, as nv_email_key.
create or replace function public.nv_my_email() returns text
language sql stable security definer
set search_path = ''
as $$
  select public.nv_email_key(u.email) from auth.users u
  where u.id = auth.uid() and u.email_confirmed_at is not null and u.deleted_at is null
    and coalesce(u.raw_app_meta_data -> 'email_verified', 'true'::jsonb) <> 'false'::jsonb
$$;

-------------------------------------------------------------------------------
-- Invitations store the address as nv_email_key
-------------------------------------------------------------------------------

alter table public.workspace_invitations drop constraint if exists workspace_invitations_email_check;
alter table public.workspace_invitations add constraint workspace_invitations_email_check
  check (email = public.nv_email_key(email) and char_length(email) between 3 and 320 and position('@' in email) > 1);

drop index if exists public.workspace_invitations_one_pending_idx;
create unique index workspace_invitations_one_pending_idx
  on public.workspace_invitations (workspace_id, email) where status = 'pending';
drop index if exists public.workspace_invitations_email_idx;
create index workspace_invitations_email_idx on public.workspace_invitations (email);

drop policy if exists workspace_invitations_insert on public.workspace_invitations;
create policy workspace_invitations_insert on public.workspace_invitations for insert to authenticated
  with check (public.nv_can(workspace_id, 'manage_team')
              and invited_by = auth.uid()
              and status = 'pending'
              and email = public.nv_email_key(email)
              and lower(role) <> 'owner');

create or replace function public.check_user_auth_status(email_to_check text) returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  e text := coalesce(public.nv_email_key(email_to_check), '');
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
    select public.nv_email_key(u.email) into caller_email from auth.users u where u.id = auth.uid();
  end if;
  if not is_invited and caller_email is distinct from e then
    return nothing;
  end if;
  select true, coalesce(u.encrypted_password, '') <> ''
    into account_exists, has_password
  from auth.users u
  where public.nv_email_key(u.email) = e and u.deleted_at is null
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
                 where public.nv_email_key(u.email) = public.nv_email_key(coalesce(email_to_check, ''))
                   and u.deleted_at is null);
end
$$;

create or replace function public.check_workspace_invitation_eligibility(ws_id uuid, email_to_check text)
returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  e text := coalesce(public.nv_email_key(email_to_check), '');
  caller_email text;
begin
  if not public.nv_can(ws_id, 'manage_team') then
    raise exception 'permission denied to invite to this studio' using errcode = '42501';
  end if;
  if e = '' or position('@' in e) < 2 then
    return jsonb_build_object('eligible', false, 'reason', 'invalid_email',
                              'message', 'Geçerli bir e-posta adresi girin.');
  end if;
  select public.nv_email_key(u.email) into caller_email from auth.users u where u.id = auth.uid();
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
             where m.workspace_id = ws_id and public.nv_email_key(u.email) = e) then
    return jsonb_build_object('eligible', false, 'reason', 'already_member',
                              'message', 'Bu kullanıcı zaten bu stüdyonun bir üyesidir.');
  end if;
  return jsonb_build_object('eligible', true, 'reason', 'ok', 'message', 'OK');
end
$$;

-------------------------------------------------------------------------------
-- The first studio when the address is confirmed
-------------------------------------------------------------------------------

create or replace function public.nv_handle_new_user() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  meta jsonb := coalesce(new.raw_user_meta_data, '{}'::jsonb);
  studio text;
  currency text;
begin
  -- Only the moment of confirmation counts: an account someone else asked
  -- for (a one-time link to a stranger's address) makes nothing until its
  -- owner confirms, and by then the owner's own sign-up details are in force.
  if new.email_confirmed_at is null then
    return new;
  end if;
  if tg_op = 'UPDATE' and old.email_confirmed_at is not null then
    return new;
  end if;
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

-- Replaced in place: dropping a trigger needs ownership of auth.users, which
-- the hosted platform's `postgres` does not have (creating one needs only the
-- trigger privilege).
create or replace trigger nv_on_auth_user_created
  after insert or update of email_confirmed_at on auth.users
  for each row execute function public.nv_handle_new_user();

-------------------------------------------------------------------------------
-- Team rights
-------------------------------------------------------------------------------

-- For the API roles: on a membership change and on a new invitation, the
-- caller (unless the owner) may not touch their own membership, may grant
-- only rights they hold, and makes a partner only as a partner. Rights the
-- member already had may stay. Procedures (accepting an invitation) run as
-- their owner and are not limited here.
create or replace function public.nv_guard_team_rights() returns trigger
language plpgsql
set search_path = ''
as $$
declare
  caller_role text;
  mine jsonb;
  granted jsonb;
  had jsonb := '{}'::jsonb;
  was_partner boolean := false;
  k text;
begin
  if current_user not in ('anon', 'authenticated') then
    return new;
  end if;
  if tg_table_name = 'workspace_members' then
    if new.user_id = auth.uid() or old.user_id = auth.uid() then
      raise exception 'nobody may change their own membership' using errcode = '42501';
    end if;
    had := public.nv_effective_permissions(old.permissions, old.role);
    was_partner := lower(old.role) = 'partner';
  end if;
  caller_role := public.nv_role(new.workspace_id);
  if caller_role = 'owner' then
    return new;
  end if;
  if lower(new.role) = 'partner' and not was_partner and caller_role is distinct from 'partner' then
    raise exception 'only the owner or a partner may make a partner' using errcode = '42501';
  end if;
  select public.nv_effective_permissions(m.permissions, m.role) into mine
  from public.workspace_members m
  where m.workspace_id = new.workspace_id and m.user_id = auth.uid();
  granted := public.nv_effective_permissions(new.permissions, new.role);
  for k in select jsonb_object_keys(granted) loop
    if coalesce((granted ->> k)::boolean, false)
       and not coalesce((had ->> k)::boolean, false)
       and not coalesce((mine ->> k)::boolean, false) then
      raise exception 'a right can be granted only by someone who holds it (%)', k using errcode = '42501';
    end if;
  end loop;
  return new;
end
$$;

create trigger nv_guard_team_rights
  before update on public.workspace_members
  for each row execute function public.nv_guard_team_rights();
create trigger nv_guard_team_rights
  before insert on public.workspace_invitations
  for each row execute function public.nv_guard_team_rights();

-------------------------------------------------------------------------------
-- Receipts go with their studio
-------------------------------------------------------------------------------

create or replace function public.nv_remove_studio_receipts() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  -- The hosted platform refuses direct deletes from storage tables unless asked.
  perform set_config('storage.allow_delete_query', 'true', true);
  delete from storage.objects
  where bucket_id = 'receipts' and name like old.id::text || '/%';
  return old;
end
$$;

create trigger nv_on_workspace_deleted
  after delete on public.workspaces
  for each row execute function public.nv_remove_studio_receipts();

-------------------------------------------------------------------------------
-- Only procedures are callable: trigger functions are not
-------------------------------------------------------------------------------

revoke execute on function
  public.nv_handle_new_user(), public.nv_handle_new_workspace(), public.nv_guard_membership(),
  public.nv_keep_workspace(), public.nv_handle_project_deleted(), public.nv_guard_workspace_update(),
  public.nv_audit_money(), public.nv_audit_starting_balance(), public.nv_guard_team_rights(),
  public.nv_remove_studio_receipts()
  from public, anon, authenticated, service_role;
