-- The demo studio that development, screenshots and the client tests rely
-- on, and the JSON shape of money as the REST layer serialises rows.
begin;
create schema nv_test;
create extension if not exists pgtap with schema nv_test;
set local search_path = public, nv_test, extensions;

create table nv_test.demo as
select w.id from public.workspaces w
join auth.users u on u.id = w.user_id
where u.email = 'demo@example.com';

select plan(17);

select is((select count(*)::int from nv_test.demo), 1, 'the demo owner has one studio');
select results_eq(
  $$select u.email::text, m.role from public.workspace_members m join auth.users u on u.id = m.user_id
    where m.workspace_id = (select id from nv_test.demo) order by u.email$$,
  $$values ('demo@example.com', 'owner'), ('member@example.com', 'member'), ('partner@example.com', 'partner')$$,
  'three members with different roles');
select ok((select bool_and(u.email_confirmed_at is not null and u.encrypted_password like '$2%')
           from auth.users u
           where u.id in (select user_id from public.workspace_members
                          where workspace_id = (select id from nv_test.demo))),
          'the demo accounts are confirmed and have a bcrypt password');
select results_eq(
  $$select email, role from public.workspace_invitations
    where workspace_id = (select id from nv_test.demo) and status = 'pending'$$,
  $$values ('newhire@example.com', 'viewer')$$,
  'one pending invitation');
select is((select count(*)::int from public.projects where workspace_id = (select id from nv_test.demo)), 4,
          'four projects');
select is((select count(*)::int from public.projects where workspace_id = (select id from nv_test.demo)
           and lower(status) = 'cancelled'), 1, 'one of them cancelled');
select is((select count(*)::int from public.employees where workspace_id = (select id from nv_test.demo)), 6,
          'six employees');
select is((select count(*)::int from public.subscriptions where workspace_id = (select id from nv_test.demo)), 6,
          'six subscriptions');
select set_eq(
  $$select distinct billing_cycle, cardinality(shared_across_projects) > 0
    from public.subscriptions where workspace_id = (select id from nv_test.demo)$$,
  $$values ('monthly', true), ('monthly', false), ('yearly', true), ('yearly', false)$$,
  'monthly and yearly, shared and overhead');
select is((select count(distinct date_trunc('month', date))::int from public.expenses
           where workspace_id = (select id from nv_test.demo)), 12,
          'expenses in each of twelve months');
select ok((select count(distinct payroll_period) >= 10 from public.expenses
           where workspace_id = (select id from nv_test.demo) and employee_id is not null),
          'with payroll for the past months');
select is((select count(*)::int from public.expenses where workspace_id = (select id from nv_test.demo)
           and payroll_period = to_char(current_date, 'YYYY-MM')), 0,
          'the current month is left for the payroll run');
select is((select count(*)::int from (select date from public.expenses union all select date from public.revenues) d
           where date > current_date), 0, 'nothing is dated after today');
select ok((select count(distinct source) >= 5 from public.revenues where workspace_id = (select id from nv_test.demo)),
          'revenues from several sources');
select is((select count(*)::int from public.audit_log where workspace_id = (select id from nv_test.demo)), 0,
          'the seed leaves no audit trail');

-- Money reaches clients as JSON numbers.
select is(
  (select array_agg(distinct jsonb_typeof(j -> c) order by jsonb_typeof(j -> c))
   from (select to_jsonb(x) j, 'amount' c from public.expenses x
         union all select to_jsonb(x), 'amount' from public.revenues x
         union all select to_jsonb(x), 'amount' from public.subscriptions x
         union all select to_jsonb(x), 'budget' from public.projects x
         union all select to_jsonb(x), 'base_salary' from public.employees x
         union all select to_jsonb(x), 'employer_cost' from public.employees x
         union all select to_jsonb(x), 'starting_balance' from public.workspaces x) t),
  array['number'], 'every money column serialises as a JSON number');
select is((select (to_jsonb(w) -> 'starting_balance')::text from public.workspaces w
           where w.id = (select id from nv_test.demo)), '180000.00',
          'with its two decimals');

select * from finish();
rollback;
