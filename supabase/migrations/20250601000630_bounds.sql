-- Bounds on what a column may hold, for every caller:
--
-- 1. Dates lie within 1900-2200. PostgreSQL stores '99999-01-01', 'infinity'
--    and '4713-01-01 BC', which no screen, report or month key handles.
-- 2. Lists (project platforms, subscription shares, employee allocations,
--    option lists) have a size cap: a single write carried about 900 KB.
-- 3. Studio and option names need a visible character, and option names are
--    compared as people read them: NFC-normalised, without zero-width and
--    direction controls, so look-alikes are one option.
-- 4. Replacing a receipt's bytes (an upload with x-upsert) leaves a trail row
--    like every other money change.
-- Rows stored before are checked as the rules are added.

-------------------------------------------------------------------------------
-- Helpers
-------------------------------------------------------------------------------

-- A name as it reads: controls, zero-width and direction controls and other
-- invisible format characters removed, NFC-normalised, spaces trimmed. Empty
-- when the name shows nothing.
create or replace function public.nv_visible_key(name text) returns text
language sql immutable parallel safe
set search_path = ''
as $$
  select regexp_replace(
           normalize(regexp_replace(name,
             '[\u0001-\u001F\u007F-\u009F\u00AD\u034F\u061C\u115F\u1160\u17B4\u17B5\u180B-\u180F'
             '\u200B-\u200F\u202A-\u202E\u2060-\u206F\u3164\uFE00-\uFE0F\uFEFF\uFFA0]', '', 'g'), NFC),
           '^[\s\u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000]+|[\s\u00A0\u1680\u2000-\u200A\u2028\u2029\u202F\u205F\u3000]+$',
           '', 'g')
$$;

-- Every element of the list is at most max_chars characters long.
create or replace function public.nv_texts_within(items text[], max_chars int) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select coalesce(bool_and(char_length(x) <= max_chars), true) from unnest(items) as t(x)
$$;

-- An option list: every entry an object whose "label" is a text with a
-- visible character, no two labels alike (compared by nv_visible_key).
create or replace function public.nv_option_labels_valid(options jsonb) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select case when jsonb_typeof(options) <> 'array' then false else (
    select coalesce(bool_and(k.key is not null and k.key <> ''), true)
           and count(distinct k.key) = count(*)
    from (select case when jsonb_typeof(o) = 'object' and jsonb_typeof(o -> 'label') = 'string'
                      then public.nv_visible_key(o ->> 'label') end as key
          from jsonb_array_elements(options) as e(o)) as k)
  end
$$;

-------------------------------------------------------------------------------
-- 1. Dates
-------------------------------------------------------------------------------

do $$
declare
  c record;
begin
  for c in
    select * from (values ('projects', 'start_date'), ('projects', 'target_release_date'),
                          ('employees', 'hire_date'), ('employees', 'termination_date'),
                          ('revenues', 'date'), ('expenses', 'date'), ('subscriptions', 'start_date')) as t(tbl, col)
  loop
    execute format('alter table public.%I add constraint %I check (%I between %L::date and %L::date)',
                   c.tbl, c.tbl || '_' || c.col || '_in_range', c.col, '1900-01-01', '2200-12-31');
  end loop;
end
$$;

-------------------------------------------------------------------------------
-- 2. List sizes
-------------------------------------------------------------------------------

alter table public.projects add constraint projects_platforms_size
  check (cardinality(platforms) <= 50 and public.nv_texts_within(platforms, 100));
alter table public.subscriptions add constraint subscriptions_shared_across_projects_size
  check (cardinality(shared_across_projects) <= 500 and public.nv_texts_within(shared_across_projects, 64));
alter table public.employees add constraint employees_project_allocations_size
  check (jsonb_array_length(project_allocations) <= 200 and octet_length(project_allocations::text) <= 32768);
alter table public.studio_dropdown_options add constraint studio_dropdown_options_options_size
  check (jsonb_array_length(options) <= 200 and octet_length(options::text) <= 65536);

-------------------------------------------------------------------------------
-- 3. Names
-------------------------------------------------------------------------------

alter table public.workspaces add constraint workspaces_studio_name_visible
  check (public.nv_visible_key(studio_name) <> '');
alter table public.studio_dropdown_options add constraint studio_dropdown_options_labels_valid
  check (public.nv_option_labels_valid(options));

-- A sign-up whose studio name shows nothing gets no studio (as a blank one),
-- instead of failing the account's creation.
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
  if public.nv_visible_key(studio) = '' then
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

-------------------------------------------------------------------------------
-- 4. A receipt's bytes replaced
-------------------------------------------------------------------------------

-- An upload over an existing receipt changes its version and checksum; the
-- trail keeps who did it and the object's name, size, type and checksum before
-- and after (the bytes themselves stay out). Read like expense rows: with
-- `manage_team` and `view_expenses`.
create or replace function public.nv_audit_receipt_replaced() returns trigger
language plpgsql security definer
set search_path = ''
as $$
declare
  ws uuid := public.nv_try_uuid(lower((storage.foldername(new.name))[1]));
begin
  if new.version is not distinct from old.version
     and new.metadata -> 'eTag' is not distinct from old.metadata -> 'eTag' then
    return null;
  end if;
  if ws is null or not exists (select 1 from public.workspaces w where w.id = ws) then
    return null;
  end if;
  insert into public.audit_log (workspace_id, table_name, record_id, action, changed_by, old_data, new_data)
  values (ws, 'receipts', new.id, 'UPDATE', auth.uid(),
          jsonb_build_object('name', old.name, 'size', old.metadata -> 'size', 'mimetype', old.metadata -> 'mimetype',
                             'eTag', old.metadata -> 'eTag', 'version', old.version),
          jsonb_build_object('name', new.name, 'size', new.metadata -> 'size', 'mimetype', new.metadata -> 'mimetype',
                             'eTag', new.metadata -> 'eTag', 'version', new.version));
  return null;
end
$$;

revoke execute on function public.nv_audit_receipt_replaced() from public, anon, authenticated, service_role;

create or replace trigger nv_audit_receipt_replaced
  after update on storage.objects
  for each row when (new.bucket_id = 'receipts')
  execute function public.nv_audit_receipt_replaced();

drop policy audit_log_select on public.audit_log;
create policy audit_log_select on public.audit_log for select to authenticated
  using (workspace_id in (select public.nv_workspaces_with('manage_team'))
         and (table_name <> 'revenues' or workspace_id in (select public.nv_workspaces_with('view_revenues')))
         and (table_name not in ('expenses', 'receipts')
              or workspace_id in (select public.nv_workspaces_with('view_expenses'))));
