-- Triggers and keys: the first studio from sign-up metadata, the owner
-- membership, cascades on studio, project and account deletion, the payroll
-- key, the column guards, the audit trail, and the effective-permission rule.
begin;
\ir fixture.sql

select plan(58);

-------------------------------------------------------------------------------
-- First studio from sign-up metadata: (metadata, studio expected, currency)
-------------------------------------------------------------------------------
create table nv_test.signup_cases (n int, meta jsonb, studio text, currency text, why text);
insert into nv_test.signup_cases values
  (1, '{"studio_name": "  Moon Studio  ", "currency_code": " EUR ", "display_name": "M"}', 'Moon Studio', 'EUR', 'name and currency trimmed'),
  (2, '{"studio_name": "Sun", "currency_code": "   "}', 'Sun', 'USD', 'blank currency gives USD'),
  (3, '{"studio_name": "Star"}', 'Star', 'USD', 'missing currency gives USD'),
  (4, '{"studio_name": "Invited Co", "has_invite": "true"}', null, null, 'invited sign-up gets no studio'),
  (5, '{"studio_name": "   ", "currency_code": "EUR"}', null, null, 'blank studio name gives no studio'),
  (6, '{"display_name": "No Studio"}', null, null, 'no studio name gives no studio'),
  (7, null, null, null, 'no metadata at all gives no studio'),
  (8, '{"studio_name": 42}', null, null, 'a studio name that is not text gives no studio'),
  (9, jsonb_build_object('studio_name', repeat('x', 300), 'currency_code', repeat('y', 40)),
      repeat('x', 100), repeat('y', 10), 'metadata is length-limited');

insert into auth.users (id, email, email_confirmed_at, raw_user_meta_data)
select ('e0000000-0000-4000-8000-00000000000' || n)::uuid, 'signup' || n || '@a.test', now(), meta
from nv_test.signup_cases;

select results_eq(
  format($$select w.studio_name, w.currency_code from public.workspaces w
           where w.user_id = 'e0000000-0000-4000-8000-00000000000%s'$$, n),
  case when studio is null then 'select null::text, null::text where false'
       else format('values (%L::text, %L::text)', studio, currency) end,
  'first studio: ' || why)
from nv_test.signup_cases order by n;

select results_eq(
  $$select m.user_id, m.role, m.permissions from public.workspace_members m
    join public.workspaces w on w.id = m.workspace_id
    where w.user_id = 'e0000000-0000-4000-8000-000000000001'$$,
  $$values ('e0000000-0000-4000-8000-000000000001'::uuid, 'owner'::text, public.nv_full_permissions())$$,
  'the new studio''s only member is its creator, as owner with every right');

-------------------------------------------------------------------------------
-- Owner membership when a signed-in user creates a studio
-------------------------------------------------------------------------------
select is(nv_test.run_as('spare',
            $$with w as (insert into public.workspaces (user_id, studio_name, currency_code)
                         values ({me}, 'Spare Studio', 'TRY') returning studio_name)
              select to_jsonb(studio_name) from w$$, true),
          '"Spare Studio"', 'the creator gets the inserted studio back');
select results_eq(
  $$select m.role, m.permissions from public.workspace_members m
    join public.workspaces w on w.id = m.workspace_id where w.studio_name = 'Spare Studio'$$,
  $$values ('owner'::text, public.nv_full_permissions())$$,
  'and becomes its owner');
select throws_ok(
  $$insert into public.workspace_members (workspace_id, user_id, role)
    select id, (select id from nv_test.callers where name = 'invitee'), 'Owner'
    from nv_test.fx where name = 'A'$$,
  '42501', null, 'nobody but the creator is made owner, not even by the platform');

-------------------------------------------------------------------------------
-- Column guards on studios
-------------------------------------------------------------------------------
select is(nv_test.run_as('custom',
            $$with u as (update public.workspaces set studio_name = 'Renamed', starting_balance = starting_balance
                         where id = {A} returning 1) select to_jsonb(count(*)) from u$$),
          '1', 'a manager saves the studio with an unchanged balance');
select is(nv_test.run_as('custom',
            $$with u as (update public.workspaces set starting_balance = starting_balance + 1
                         where id = {A} returning 1) select to_jsonb(count(*)) from u$$),
          '{"error": "42501"}', 'but may not change the balance');
select is(nv_test.run_as('partner',
            $$with u as (update public.workspaces set starting_balance = 75000
                         where id = {A} returning 1) select to_jsonb(count(*)) from u$$, true),
          '1', 'a partner changes the balance');

-------------------------------------------------------------------------------
-- Audit trail
-------------------------------------------------------------------------------
select is(nv_test.run_as('member',
            $$with u as (update public.expenses set amount = 99.5 where id = {X_A} returning 1)
              select to_jsonb(count(*)) from u$$, true),
          '1', 'a member edits an expense');
select results_eq(
  $$select action, changed_by, (old_data ->> 'amount')::numeric, (new_data ->> 'amount')::numeric
    from public.audit_log where table_name = 'expenses' and action = 'UPDATE'
      and record_id = (select id from nv_test.fx where name = 'X_A')$$,
  $$values ('UPDATE'::text, (select id from nv_test.callers where name = 'member'), 120.00::numeric, 99.50::numeric)$$,
  'the audit trail records who changed which amount');
select results_eq(
  $$select changed_by, (old_data ->> 'starting_balance')::numeric, (new_data ->> 'starting_balance')::numeric
    from public.audit_log where table_name = 'workspaces'
      and workspace_id = (select id from nv_test.fx where name = 'A')$$,
  $$values ((select id from nv_test.callers where name = 'partner'), 0::numeric, 75000::numeric)$$,
  'and every change of the starting balance');
select is(nv_test.run_as('custom', $$select to_jsonb(count(*)) from public.audit_log
                                      where table_name = 'expenses' and workspace_id = {A}$$),
          to_jsonb((select count(*) from public.audit_log where table_name = 'expenses'
                      and workspace_id = (select id from nv_test.fx where name = 'A'))),
          'a manager reads the studio''s whole trail');
select ok((select count(*) from public.audit_log where table_name = 'expenses') >= 2,
          'the trail holds the fixture''s insert and the edit');

-------------------------------------------------------------------------------
-- Payroll key: one salary per employee and month
-------------------------------------------------------------------------------
select lives_ok(
  $$insert into public.expenses (workspace_id, employee_id, payroll_period, amount, category)
    select (select id from nv_test.fx where name = 'A'), (select id from nv_test.fx where name = 'E_A'), '2025-03', 1250, 'salaries'$$,
  'the first salary of March is stored');
select throws_ok(
  $$insert into public.expenses (workspace_id, employee_id, payroll_period, amount, category)
    select (select id from nv_test.fx where name = 'A'), (select id from nv_test.fx where name = 'E_A'), '2025-03', 1250, 'salaries'$$,
  '23505', null, 'a second salary for the same month is refused');
select throws_ok(
  $$insert into public.expenses (workspace_id, employee_id, payroll_period, amount, category)
    select (select id from nv_test.fx where name = 'A'), (select id from nv_test.fx where name = 'E_A'), p, 1250, 'salaries'
    from (values ('2025-04'), ('2025-04')) v(p)$$,
  '23505', null, 'a batch that pays a month twice is refused as a whole');
select is((select count(*)::int from public.expenses
            where payroll_period = '2025-04' and workspace_id = (select id from nv_test.fx where name = 'A')), 0,
          'and stores nothing');
select lives_ok(
  $$insert into public.expenses (workspace_id, employee_id, payroll_period, amount, category)
    select (select id from nv_test.fx where name = 'A'), (select id from nv_test.fx where name = 'E_A'), p, 1250, 'salaries'
    from (values ('2025-04'), ('2025-05')) v(p)$$,
  'other months are paid');
select lives_ok(
  $$insert into public.expenses (workspace_id, employee_id, amount, category)
    select (select id from nv_test.fx where name = 'A'), (select id from nv_test.fx where name = 'E_A'), 100, 'salaries'
    from generate_series(1, 2)$$,
  'salary expenses entered by hand without a period are not limited');
select throws_ok(
  $$insert into public.expenses (workspace_id, payroll_period, amount) values
    ((select id from nv_test.fx where name = 'A'), '2025-13', 1)$$,
  '23514', null, 'a payroll period is a year and a month');
-- The payroll run asks which employees a month already paid: a team manager who may not
-- see expenses reads the salary rows, and no other expense.
update public.workspace_members set permissions = '{"manage_team": true, "view_expenses": false}'
where user_id = (select id from nv_test.callers where name = 'custom');
select is(nv_test.run_as('custom', $$select to_jsonb(array_agg(employee_id)) from public.expenses
                                     where workspace_id = {A} and payroll_period = '2025-03'$$),
          jsonb_build_array((select id from nv_test.fx where name = 'E_A')),
          'a team manager without the expense right sees who March paid');
select is(nv_test.run_as('custom', $$select to_jsonb(count(*)) from public.expenses where id = {X_A}$$),
          '0', 'and no other expense');
update public.workspace_members set permissions = '{"manage_team": true}'
where user_id = (select id from nv_test.callers where name = 'custom');

-- An employee whose months were paid can still be deleted: the salaries stay, without employee.
with e as (
  insert into public.employees (workspace_id, full_name)
  select id, 'Leaver' from nv_test.fx where name = 'A' returning id)
insert into nv_test.fx select 'E_L', id from e;
insert into public.expenses (workspace_id, employee_id, payroll_period, amount, category)
select e.workspace_id, e.id, v.p, 900, 'salaries'
from public.employees e, (values ('2025-01'), ('2025-02')) v(p) where e.full_name = 'Leaver';
insert into public.employee_bank_details (id, workspace_id, iban)
select id, workspace_id, 'TR00' from public.employees where full_name = 'Leaver';
select is(nv_test.run_as('custom', $$with d as (delete from public.employees where id = {E_L} returning 1)
                                     select to_jsonb(count(*)) from d$$, true),
          '1', 'a team manager deletes an employee whose months are paid');
select is((select count(*)::int from public.expenses where amount = 900 and employee_id is null and payroll_period is not null),
          2, 'and the paid salaries stay, without employee');
select is((select count(*)::int from public.employee_bank_details where id = (select id from nv_test.fx where name = 'E_L')),
          0, 'its bank details go with it');

-- Bank details: the trail keeps their changes as edits of the employee.
select is(nv_test.run_as('custom', $$with u as (update public.employee_bank_details set iban = 'TR33' where id = {E_A}
                                                returning 1) select to_jsonb(count(*)) from u$$, true),
          '1', 'a team manager changes an IBAN');
select results_eq(
  $$select action, old_data ->> 'iban', new_data ->> 'iban', new_data ->> 'full_name' from public.audit_log
    where table_name = 'employees' and record_id = (select id from nv_test.fx where name = 'E_A')
      and changed_by = (select id from nv_test.callers where name = 'custom')$$,
  $$values ('UPDATE'::text, 'TR120006200000000123456789'::text, 'TR33'::text, 'Employee A'::text)$$,
  'the trail records the change as an edit of the employee');

-------------------------------------------------------------------------------
-- Deleting a project unlinks its records
-------------------------------------------------------------------------------
update public.employees
   set project_allocations = jsonb_build_array(
         jsonb_build_object('project_id', (select id from nv_test.fx where name = 'P_A'), 'percentage', 60),
         jsonb_build_object('project_id', 'kept', 'percentage', 40))
 where id = (select id from nv_test.fx where name = 'E_A');
update public.subscriptions set shared_across_projects = array[(select id::text from nv_test.fx where name = 'P_A'), 'kept']
 where id = (select id from nv_test.fx where name = 'S_A');
select is(nv_test.run_as('owner', $$with d as (delete from public.projects where id = {P_A} returning 1)
                                    select to_jsonb(count(*)) from d$$, true),
          '1', 'the owner deletes a project');
select is((select project_id from public.expenses where id = (select id from nv_test.fx where name = 'X_A')),
          null, 'its expense stays, without project');
select is((select project_id from public.revenues where id = (select id from nv_test.fx where name = 'R_A')),
          null, 'its revenue stays, without project');
select is((select primary_project_id from public.employees where id = (select id from nv_test.fx where name = 'E_A')),
          null, 'its employee stays, without project');
select is((select project_allocations from public.employees where id = (select id from nv_test.fx where name = 'E_A')),
          '[{"project_id": "kept", "percentage": 40}]', 'and loses only that allocation');
select is((select shared_across_projects from public.subscriptions where id = (select id from nv_test.fx where name = 'S_A')),
          array['kept'], 'shared subscriptions drop the project');

-------------------------------------------------------------------------------
-- Deleting a studio removes everything of it, and nothing else
-------------------------------------------------------------------------------
-- A receipt whose folder names the studio in upper case (the storage rules accept it).
insert into storage.objects (bucket_id, name)
select 'receipts', upper(id::text) || '/1700000000002_upper.pdf' from nv_test.fx where name = 'A';
create table nv_test.studio_rows as
select t.tbl, (xpath('/row/c/text()', query_to_xml(
         format('select count(*) as c from public.%I where workspace_id = %L', t.tbl,
                (select id from nv_test.fx where name = 'B')), false, true, '')))[1]::text::int as before_b
from unnest(array['workspace_members', 'workspace_invitations', 'studio_dropdown_options', 'projects',
                  'revenues', 'expenses', 'subscriptions', 'employees', 'audit_log']) as t(tbl);
select is(nv_test.run_as('owner', $$with d as (delete from public.workspaces where id = {A} returning 1)
                                    select to_jsonb(count(*)) from d$$, true),
          '1', 'the owner deletes the studio');
select is(
  (xpath('/row/c/text()', query_to_xml(
     format('select count(*) as c from public.%I where workspace_id = %L', tbl,
            (select id from nv_test.fx where name = 'A')), false, true, '')))[1]::text::int,
  0, 'no ' || tbl || ' row of the deleted studio is left')
from nv_test.studio_rows order by tbl;
select is(
  (select sum((xpath('/row/c/text()', query_to_xml(
     format('select count(*) as c from public.%I where workspace_id = %L', tbl,
            (select id from nv_test.fx where name = 'B')), false, true, '')))[1]::text::int)::int
   from nv_test.studio_rows),
  (select sum(before_b)::int from nv_test.studio_rows),
  'another studio keeps all its rows');

-------------------------------------------------------------------------------
-- Deleting an account
-------------------------------------------------------------------------------
delete from auth.users where id = (select id from nv_test.callers where name = 'outsider');
select results_eq(
  $$select user_id from public.workspaces where id = (select id from nv_test.fx where name = 'B')$$,
  $$values (null::uuid)$$,
  'a studio outlives its creator''s account, without creator');

-------------------------------------------------------------------------------
-- Effective permissions: (stored map, role, right, expected)
-------------------------------------------------------------------------------
create table nv_test.permission_cases (perms jsonb, role text, perm text, expected boolean);
insert into nv_test.permission_cases values
  ('{}', 'member', 'create_project', true),
  ('{}', 'member', 'add_revenue', false),
  ('{}', 'Partner', 'delete_expense', true),
  ('{}', 'lead', 'add_expense', false),
  (null, 'viewer', 'view_revenues', true),
  ('{"manage_team": true}', 'member', 'manage_team', true),
  ('{"manage_team": true}', 'member', 'view_expenses', true),
  ('{"manage_team": true}', 'member', 'create_project', false),
  ('{"manage_team": true}', 'partner', 'add_revenue', false),
  ('{"view_expenses": false}', 'member', 'view_expenses', false),
  ('{"add_expense": "yes"}', 'member', 'add_expense', false),
  ('{"manage_team": true}', 'member', 'no_such_right', null);
select is(array_agg(public.nv_effective_permissions(perms, role) ->> perm order by perms::text, role, perm),
          array_agg(expected::text order by perms::text, role, perm),
          'stored maps read with role defaults, view_expenses granted when missing')
from nv_test.permission_cases;

-------------------------------------------------------------------------------
-- The first studio is made when the address is confirmed, from the metadata
-- in force then; a deleted studio's receipts go with it.
-------------------------------------------------------------------------------
insert into auth.users (id, email, email_confirmed_at, raw_user_meta_data)
values ('e0000000-0000-4000-8000-0000000000a1', 'later@a.test', null, '{"studio_name": "Stranger Studio"}');
select is((select count(*)::int from public.workspaces where user_id = 'e0000000-0000-4000-8000-0000000000a1'),
          0, 'an unconfirmed account has no studio yet');
update auth.users set raw_user_meta_data = '{"studio_name": "Owner Studio"}', email_confirmed_at = now()
where id = 'e0000000-0000-4000-8000-0000000000a1';
update auth.users set email_confirmed_at = now() where id = 'e0000000-0000-4000-8000-0000000000a1';
select results_eq(
  $$select studio_name from public.workspaces where user_id = 'e0000000-0000-4000-8000-0000000000a1'$$,
  $$values ('Owner Studio'::text)$$,
  'confirming makes one studio, named by the metadata in force at confirmation');

select is((select count(*)::int from storage.objects where lower(name) like (select id::text from nv_test.fx where name = 'A') || '/%'),
          0, 'a deleted studio''s receipts are deleted with it, whatever the case of their folder');
insert into public.workspaces (id, user_id, studio_name)
select id, (select id from nv_test.callers where name = 'spare'), 'Same id' from nv_test.fx where name = 'A';
select is(nv_test.run_as('spare', $$select to_jsonb(count(*)) from storage.objects where bucket_id = 'receipts'$$),
          '0', 'a studio re-created with the same id sees none of them');

select * from finish();
rollback;
