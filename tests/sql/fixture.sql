-- Shared fixture for the database tests, included by each test file inside
-- its own transaction (which rolls back).
--
-- Studio A: owner, partner, member (empty map: role defaults), viewer,
--           custom (role "member" with the map {"manage_team": true}),
--           spare (a plain member that others act on).
-- Studio A2: a second studio of A's owner (target of "move" attempts).
-- Studio B: owned by outsider.
-- invitee: an account invited to A that has not joined yet.
-- nv_test.act(caller) switches the session to act as that caller;
-- nv_test.attempt(caller, statement) runs a statement as the caller and
-- classifies the outcome.

create schema nv_test;
create extension if not exists pgtap with schema nv_test;
set local search_path = public, nv_test, extensions;

create table nv_test.callers (name text primary key, id uuid, email text, meta jsonb);
insert into nv_test.callers values
  ('owner',    'a0000000-0000-4000-8000-000000000001', 'owner@a.test',    '{"studio_name": "Studio A", "display_name": "Olcay Owner"}'),
  ('partner',  'a0000000-0000-4000-8000-000000000002', 'partner@a.test',  '{"has_invite": "true", "full_name": "Pia Partner"}'),
  ('member',   'a0000000-0000-4000-8000-000000000003', 'member@a.test',   '{"has_invite": "true", "display_name": "Mia Member"}'),
  ('viewer',   'a0000000-0000-4000-8000-000000000004', 'viewer@a.test',   '{"has_invite": "true"}'),
  ('custom',   'a0000000-0000-4000-8000-000000000005', 'custom@a.test',   '{"has_invite": "true"}'),
  ('spare',    'a0000000-0000-4000-8000-000000000006', 'spare@a.test',    '{"has_invite": "true"}'),
  ('outsider', 'b0000000-0000-4000-8000-000000000001', 'outsider@b.test', '{"studio_name": "Studio B"}'),
  ('invitee',  'c0000000-0000-4000-8000-000000000001', 'invitee@a.test',  '{"has_invite": "true"}'),
  ('anon',     null, null, null);

insert into auth.users (instance_id, id, aud, role, email, encrypted_password, email_confirmed_at,
                        raw_app_meta_data, raw_user_meta_data, created_at, updated_at)
select '00000000-0000-0000-0000-000000000000', c.id, 'authenticated', 'authenticated', c.email,
       -- the invited account was created by the invitation and has no password yet
       case when c.name = 'invitee' then '' else '$2a$10$abcdefghijklmnopqrstuv' end,
       now(), '{"provider": "email"}', c.meta, now(), now()
from nv_test.callers c where c.id is not null;

create table nv_test.fx (name text primary key, id uuid not null);

do $$
declare
  a uuid; a2 uuid; b uuid;
  owner_id uuid := (select id from nv_test.callers where name = 'owner');
  outsider_id uuid := (select id from nv_test.callers where name = 'outsider');
  p uuid; e uuid;
begin
  select w.id into strict a from public.workspaces w where w.user_id = owner_id;
  select w.id into strict b from public.workspaces w where w.user_id = outsider_id;
  insert into public.workspaces (user_id, studio_name) values (owner_id, 'Studio A2') returning id into a2;
  insert into nv_test.fx values ('A', a), ('A2', a2), ('B', b);

  insert into public.workspace_members (workspace_id, user_id, role, permissions)
  select a, c.id, v.role, v.perms::jsonb
  from (values ('partner', 'partner', public.nv_full_permissions()::text),
               ('member', 'member', '{}'),
               ('viewer', 'viewer', public.nv_role_permissions('viewer')::text),
               ('custom', 'member', '{"manage_team": true}'),
               ('spare', 'member', '{}')) as v(name, role, perms)
  join nv_test.callers c on c.name = v.name;
  insert into nv_test.fx
  select 'M_' || c.name, m.id
  from public.workspace_members m join nv_test.callers c on c.id = m.user_id
  where m.workspace_id = a;

  with t as (
    insert into public.workspace_invitations (workspace_id, invited_by, email, role, permissions)
    values (a, owner_id, 'invitee@a.test', 'member', '{"create_project": true, "view_expenses": true}')
    returning id)
  insert into nv_test.fx select 'I_A', id from t;
  with t as (
    insert into public.workspace_invitations (workspace_id, invited_by, email, role, permissions)
    values (a, owner_id, 'outsider@b.test', 'viewer', public.nv_role_permissions('viewer'))
    returning id)
  insert into nv_test.fx select 'I_X', id from t;
  with t as (
    insert into public.studio_dropdown_options (workspace_id, dropdown_type, options)
    values (a, 'expense_category', '[{"id": "travel", "label": "Seyahat", "is_default": false}]')
    returning id)
  insert into nv_test.fx select 'D_A', id from t;

  insert into public.projects (workspace_id, name, budget) values (a, 'Project A', 1000) returning id into p;
  insert into nv_test.fx values ('P_A', p);
  with t as (
    insert into public.projects (workspace_id, name) values (b, 'Project B')
    returning id)
  insert into nv_test.fx select 'P_B', id from t;
  insert into public.employees (workspace_id, full_name, base_salary, employer_cost, primary_project_id, is_studio_overhead)
  values (a, 'Employee A', 1000, 250, p, false) returning id into e;
  insert into nv_test.fx values ('E_A', e);
  insert into public.employee_bank_details (id, workspace_id, iban, notes)
  values (e, a, 'TR120006200000000123456789', 'Maaş her ayın 28''inde');
  with t as (
    insert into public.revenues (workspace_id, project_id, amount, source) values (a, p, 500, 'steam')
    returning id)
  insert into nv_test.fx select 'R_A', id from t;
  with t as (
    insert into public.expenses (workspace_id, project_id, amount, category) values (a, p, 120, 'software')
    returning id)
  insert into nv_test.fx select 'X_A', id from t;
  with t as (
    insert into public.expenses (workspace_id, employee_id, payroll_period, amount, category)
    values (a, e, '2025-01', 1250, 'salaries')
    returning id)
  insert into nv_test.fx select 'X_PAY', id from t;
  with t as (
    insert into public.subscriptions (workspace_id, name, amount, shared_across_projects)
    values (a, 'Engine', 50, array[p::text])
    returning id)
  insert into nv_test.fx select 'S_A', id from t;
  with t as (
    insert into storage.objects (bucket_id, name, metadata)
    values ('receipts', a::text || '/1700000000000_receipt.pdf', '{"mimetype": "application/pdf", "size": 1000}')
    returning id)
  insert into nv_test.fx select 'O_A', id from t;
end
$$;

-- Substitutes {NAME} with the fixture id and {me} with the caller's id.
create function nv_test.bind(stmt text, caller text) returns text
language plpgsql stable as $$
declare
  f record;
begin
  for f in select name, id from nv_test.fx loop
    stmt := replace(stmt, '{' || f.name || '}', quote_literal(f.id::text) || '::uuid');
  end loop;
  return replace(stmt, '{me}',
                 coalesce(quote_literal((select id::text from nv_test.callers where name = caller)) || '::uuid', 'null::uuid'));
end
$$;

-- Act as a caller for the rest of the transaction (or subtransaction), the
-- way the REST server does for a request.
create function nv_test.act(caller text) returns void
language plpgsql as $$
declare
  c nv_test.callers;
begin
  select * into strict c from nv_test.callers where name = caller;
  if c.id is null then
    perform set_config('request.jwt.claims', '{"role": "anon"}', true);
    perform set_config('role', 'anon', true);
  else
    perform set_config('request.jwt.claims',
                       json_build_object('sub', c.id, 'role', 'authenticated', 'email', c.email)::text, true);
    perform set_config('role', 'authenticated', true);
  end if;
end
$$;

-- Runs a statement as the caller in a subtransaction that is always undone.
-- 'allow': it succeeded and touched (or returned) at least one row.
-- 'deny': it touched nothing, or was refused by a privilege, policy, guard,
-- key or check. Anything else (a typo in a statement, say) is reported as an
-- error so that a broken case can never pass as a denial.
create function nv_test.attempt(caller text, stmt text) returns text
language plpgsql as $$
declare
  n bigint := 0;
  outcome text;
  bound text := nv_test.bind(stmt, caller);
begin
  begin
    perform nv_test.act(caller);
    if bound ~* '^\s*select' then
      execute bound into n;
    else
      execute bound;
      get diagnostics n = row_count;
    end if;
    raise exception 'undo' using errcode = 'NVT01';
  exception
    when sqlstate 'NVT01' then
      outcome := case when n > 0 then 'allow' else 'deny' end;
    when insufficient_privilege or foreign_key_violation or check_violation
         or unique_violation or no_data_found then
      outcome := 'deny';
    when others then
      outcome := 'error ' || sqlstate || ': ' || sqlerrm;
  end;
  return outcome;
end
$$;

-- Runs a query that yields one jsonb value as the caller and returns that
-- value, or {"error": <sqlstate>} when it fails. With keep = false its
-- changes are undone; with keep = true they stay in the test's transaction.
create function nv_test.run_as(caller text, stmt text, keep boolean default false) returns jsonb
language plpgsql as $$
declare
  result jsonb;
  bound text := nv_test.bind(stmt, caller);
begin
  begin
    perform nv_test.act(caller);
    execute bound into result;
    if not keep then
      raise exception 'undo' using errcode = 'NVT01';
    end if;
  exception
    when sqlstate 'NVT01' then
      null;
    when others then
      result := jsonb_build_object('error', sqlstate);
  end;
  perform set_config('role', 'none', true);
  perform set_config('request.jwt.claims', '', true);
  return result;
end
$$;
