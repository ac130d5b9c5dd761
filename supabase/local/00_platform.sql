-- Local stand-in for what a hosted project already provides before any
-- migration runs: the API roles, pgcrypto in schema `extensions`, the `auth`
-- schema with `auth.users` and the claim helpers, the `storage` schema with
-- buckets and objects, and the default privileges on schema public.
-- Never apply this file to a hosted project: the platform owns these objects.
-- Names, columns and function bodies follow the hosted definitions so that
-- supabase/migrations behave the same on both.
--
-- Owners and grants follow the platform too: the auth tables belong to the
-- auth service's role, the storage tables to the storage service's, and the
-- migrations are applied (by scripts/lib/backend.sh) as `nv_migrator`, a
-- non-superuser that stands in for the hosted `postgres` and holds what the
-- platform grants it. A migration that needs more (dropping a trigger on
-- auth.users, say) fails here as it would on a hosted project.

-- Roles are cluster-wide and survive a database reset, hence the guards.
do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticator') then
    -- The password is set by scripts/lib/backend.sh from the instance's secrets.
    create role authenticator noinherit login;
  end if;
  -- The services' own roles, owners of their tables.
  if not exists (select 1 from pg_roles where rolname = 'supabase_auth_admin') then
    create role supabase_auth_admin nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'supabase_storage_admin') then
    create role supabase_storage_admin nologin noinherit;
  end if;
  -- The hosted `postgres` as the migrations see it: no superuser, but rows
  -- are not hidden from it (BYPASSRLS), as on the platform.
  if not exists (select 1 from pg_roles where rolname = 'nv_migrator') then
    create role nv_migrator nologin inherit bypassrls;
  end if;
end
$$;

grant anon, authenticated, service_role to authenticator;
-- The platform's `postgres` reads every session's activity (its inspection
-- tools list other roles' queries and locks).
grant pg_monitor to nv_migrator;
alter role anon set statement_timeout = '3s';
alter role authenticated set statement_timeout = '8s';

-- Extensions live in their own schema, reachable through the search path as
-- on the hosted service (gen_random_uuid is built into PostgreSQL 15).
create schema if not exists extensions;
grant usage on schema extensions to anon, authenticated, service_role, nv_migrator;
create extension if not exists pgcrypto with schema extensions;
do $$
begin
  execute format('alter database %I set search_path = "$user", public, extensions', current_database());
end
$$;
set search_path = "$user", public, extensions;

-- Default privileges of a hosted project: the API roles may use schema public
-- and get table, sequence and function privileges on what `postgres` creates
-- there; row-level security then decides what they see.
grant usage on schema public to anon, authenticated, service_role;
grant usage, create on schema public to nv_migrator;
do $$
declare
  r text;
begin
  foreach r in array array['postgres', 'nv_migrator'] loop
    execute format('alter default privileges for role %I in schema public grant all on tables to anon, authenticated, service_role', r);
    execute format('alter default privileges for role %I in schema public grant all on sequences to anon, authenticated, service_role', r);
    execute format('alter default privileges for role %I in schema public grant all on functions to anon, authenticated, service_role', r);
  end loop;
end
$$;

-------------------------------------------------------------------------------
-- auth
-------------------------------------------------------------------------------
create schema if not exists auth;
grant usage on schema auth to anon, authenticated, service_role;

create table auth.users (
  instance_id uuid,
  id uuid not null primary key,
  aud varchar(255),
  role varchar(255),
  email varchar(255),
  encrypted_password varchar(255),
  email_confirmed_at timestamptz,
  invited_at timestamptz,
  confirmation_token varchar(255),
  confirmation_sent_at timestamptz,
  recovery_token varchar(255),
  recovery_sent_at timestamptz,
  email_change_token_new varchar(255),
  email_change varchar(255),
  email_change_sent_at timestamptz,
  last_sign_in_at timestamptz,
  raw_app_meta_data jsonb,
  raw_user_meta_data jsonb,
  is_super_admin boolean,
  created_at timestamptz,
  updated_at timestamptz,
  phone text unique default null,
  phone_confirmed_at timestamptz,
  phone_change text default '',
  phone_change_token varchar(255) default '',
  phone_change_sent_at timestamptz,
  confirmed_at timestamptz generated always as (least(email_confirmed_at, phone_confirmed_at)) stored,
  email_change_token_current varchar(255) default '',
  email_change_confirm_status smallint default 0 check (email_change_confirm_status >= 0 and email_change_confirm_status <= 2),
  banned_until timestamptz,
  reauthentication_token varchar(255) default '',
  reauthentication_sent_at timestamptz,
  is_sso_user boolean not null default false,
  deleted_at timestamptz,
  is_anonymous boolean not null default false
);
comment on table auth.users is 'Auth: Stores user login data within a secure schema.';
create unique index users_email_partial_key on auth.users (email) where (is_sso_user = false);
create index users_instance_id_email_idx on auth.users (instance_id, lower(email));
create index users_instance_id_idx on auth.users (instance_id);
create index users_is_anonymous_idx on auth.users (is_anonymous);

-- The claim helpers read the request's token claims exactly as on the hosted
-- service: the legacy single-claim settings first, then the claims object.
create or replace function auth.uid() returns uuid
language sql stable
as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.sub', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub')
  )::uuid
$$;

create or replace function auth.role() returns text
language sql stable
as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.role', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role')
  )::text
$$;

create or replace function auth.email() returns text
language sql stable
as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim.email', true), ''),
    (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'email')
  )::text
$$;

create or replace function auth.jwt() returns jsonb
language sql stable
as $$
  select coalesce(
    nullif(current_setting('request.jwt.claim', true), ''),
    nullif(current_setting('request.jwt.claims', true), '')
  )::jsonb
$$;

grant execute on function auth.uid(), auth.role(), auth.email(), auth.jwt()
  to anon, authenticated, service_role;
grant select on auth.users to service_role;

-- Owned by the auth service; `postgres` gets the table privileges (the
-- trigger privilege included, so it may create triggers, never drop them).
grant all on schema auth to supabase_auth_admin;
alter table auth.users owner to supabase_auth_admin;
alter function auth.uid() owner to supabase_auth_admin;
alter function auth.role() owner to supabase_auth_admin;
alter function auth.email() owner to supabase_auth_admin;
alter function auth.jwt() owner to supabase_auth_admin;
grant usage on schema auth to nv_migrator;
grant all on auth.users to nv_migrator;
grant execute on function auth.uid(), auth.role(), auth.email(), auth.jwt() to nv_migrator;

-------------------------------------------------------------------------------
-- storage
-------------------------------------------------------------------------------
create schema if not exists storage;
grant usage on schema storage to anon, authenticated, service_role;

create table storage.buckets (
  id text not null primary key,
  name text not null,
  owner uuid,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  public boolean default false,
  avif_autodetection boolean default false,
  file_size_limit bigint,
  allowed_mime_types text[],
  owner_id text
);
create unique index bname on storage.buckets using btree (name);

create table storage.objects (
  id uuid not null default gen_random_uuid() primary key,
  bucket_id text references storage.buckets (id),
  name text,
  owner uuid,
  created_at timestamptz default now(),
  updated_at timestamptz default now(),
  last_accessed_at timestamptz default now(),
  metadata jsonb,
  path_tokens text[] generated always as (string_to_array(name, '/')) stored,
  version text,
  owner_id text,
  user_metadata jsonb
);
create unique index bucketid_objname on storage.objects using btree (bucket_id, name);
create index name_prefix_search on storage.objects using btree (name text_pattern_ops);

alter table storage.buckets enable row level security;
alter table storage.objects enable row level security;

create or replace function storage.foldername(name text) returns text[]
language plpgsql
as $$
declare
  _parts text[];
begin
  select string_to_array(name, '/') into _parts;
  return _parts[1:array_length(_parts, 1) - 1];
end
$$;

create or replace function storage.filename(name text) returns text
language plpgsql
as $$
declare
  _parts text[];
begin
  select string_to_array(name, '/') into _parts;
  return _parts[array_length(_parts, 1)];
end
$$;

create or replace function storage.extension(name text) returns text
language plpgsql
as $$
declare
  _parts text[];
  _filename text;
begin
  select string_to_array(name, '/') into _parts;
  select _parts[array_length(_parts, 1)] into _filename;
  return reverse(split_part(reverse(_filename), '.', 1));
end
$$;

grant all on storage.buckets, storage.objects to anon, authenticated, service_role;
grant execute on function storage.foldername(text), storage.filename(text), storage.extension(text)
  to anon, authenticated, service_role;

-- Owned by the storage service; `postgres` gets the table privileges.
grant all on schema storage to supabase_storage_admin;
alter table storage.buckets owner to supabase_storage_admin;
alter table storage.objects owner to supabase_storage_admin;
alter function storage.foldername(text) owner to supabase_storage_admin;
alter function storage.filename(text) owner to supabase_storage_admin;
alter function storage.extension(text) owner to supabase_storage_admin;
grant usage on schema storage to nv_migrator;
grant all on storage.buckets, storage.objects to nv_migrator;
grant execute on function storage.foldername(text), storage.filename(text), storage.extension(text) to nv_migrator;

-------------------------------------------------------------------------------
-- The platform's privilege extension, as narrowly as it can be modelled
-------------------------------------------------------------------------------
-- On a hosted project an extension (supautils, its `policy_grants`) lets
-- `postgres` create, alter and drop policies on the storage tables it does not
-- own, and nothing else of an owner's. Here `nv_migrator` is a member of the
-- storage service's role (which makes it able to act as the owner), and an
-- event trigger takes back everything but those policy commands: any other
-- definition, change or removal it makes of an object owned by a service's
-- role, or of a policy or trigger on such a table, is refused as the platform
-- refuses it ("must be owner"), and so is any change to those objects' grants
-- and any new object in the services' schemas.
-- (Creating a trigger stays allowed: it needs only the trigger privilege.)
grant supabase_storage_admin to nv_migrator;

create schema if not exists nv_platform;
revoke all on schema nv_platform from public;

-- The tables whose policies the extension lets `postgres` manage.
create table nv_platform.policy_grants (relid regclass primary key);
insert into nv_platform.policy_grants values ('storage.objects'), ('storage.buckets');

-- The services' objects' grants as the platform made them.
create table nv_platform.service_acls as
select c.oid, c.relacl::text as acl from pg_class c
where pg_get_userbyid(c.relowner) in ('supabase_auth_admin', 'supabase_storage_admin');

create or replace function nv_platform.owned_by_service(owner oid) returns boolean
language sql stable
as $$
  select pg_get_userbyid(owner) in ('supabase_auth_admin', 'supabase_storage_admin')
$$;

create or replace function nv_platform.refuse_owner_commands() returns event_trigger
language plpgsql
set search_path = pg_catalog
as $$
declare
  cmd record;
  rel oid;
  owner oid;
begin
  if current_user <> 'nv_migrator' then
    return;
  end if;
  if tg_tag in ('GRANT', 'REVOKE') then
    if exists (select 1 from nv_platform.service_acls s join pg_class k on k.oid = s.oid
               where k.relacl::text is distinct from s.acl) then
      raise exception 'permission denied: the grants of the platform''s tables are not %''s to change', current_user
        using errcode = '42501';
    end if;
    return;
  end if;
  if tg_event = 'sql_drop' then
    -- Nothing in the services' schemas is the migrations' to drop (a trigger or
    -- policy is named by its table), but for policies the extension allows.
    for cmd in select * from pg_event_trigger_dropped_objects() loop
      if coalesce(cmd.schema_name, cmd.address_names[1]) in ('auth', 'storage')
         and not (cmd.object_type = 'policy'
                  and to_regclass(format('%I.%I', cmd.address_names[1], cmd.address_names[2]))
                      in (select relid from nv_platform.policy_grants)) then
        raise exception 'must be owner of %', cmd.object_identity using errcode = '42501';
      end if;
    end loop;
    return;
  end if;
  for cmd in select * from pg_event_trigger_ddl_commands() loop
    rel := null;
    owner := null;
    if cmd.schema_name in ('auth', 'storage')
       and cmd.classid not in ('pg_policy'::regclass, 'pg_trigger'::regclass) then
      raise exception 'permission denied for schema %', cmd.schema_name using errcode = '42501';
    end if;
    if cmd.classid = 'pg_class'::regclass then
        select coalesce(i.indrelid, cmd.objid) into rel from pg_class k left join pg_index i on i.indexrelid = k.oid
      where k.oid = cmd.objid;
    elsif cmd.classid = 'pg_policy'::regclass then
      select polrelid into rel from pg_policy where oid = cmd.objid;
      if rel in (select relid from nv_platform.policy_grants) then
        continue;
      end if;
    elsif cmd.classid = 'pg_trigger'::regclass then
      continue; -- the trigger privilege decides
    elsif cmd.classid = 'pg_constraint'::regclass then
      select conrelid into rel from pg_constraint where oid = cmd.objid;
    elsif cmd.classid = 'pg_rewrite'::regclass then
      select ev_class into rel from pg_rewrite where oid = cmd.objid;
    elsif cmd.classid = 'pg_proc'::regclass then
      select proowner into owner from pg_proc where oid = cmd.objid;
    elsif cmd.classid = 'pg_type'::regclass then
      select typowner into owner from pg_type where oid = cmd.objid;
    end if;
    if rel is not null then
      select relowner into owner from pg_class where oid = rel;
    end if;
    if owner is not null and nv_platform.owned_by_service(owner) then
      raise exception 'must be owner of %', cmd.object_identity using errcode = '42501';
    end if;
  end loop;
end
$$;

-- The check runs as the one it checks (its current_user), so it may read its lists.
grant usage on schema nv_platform to nv_migrator;
grant select on nv_platform.policy_grants, nv_platform.service_acls to nv_migrator;

create event trigger nv_platform_owner_commands on ddl_command_end
  execute function nv_platform.refuse_owner_commands();
create event trigger nv_platform_owner_drops on sql_drop
  execute function nv_platform.refuse_owner_commands();
