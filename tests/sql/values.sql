-- What a column may hold, whoever writes it: money is a number, dates lie in
-- 1900-2200, lists have a size cap, names show something and option names
-- are compared as they read; a receipt's replaced bytes leave a trail row.
begin;
\ir fixture.sql

create table nv_test.money_columns (tbl text, col text, row_name text);
insert into nv_test.money_columns values
  ('workspaces', 'starting_balance', 'A'), ('projects', 'budget', 'P_A'),
  ('employees', 'base_salary', 'E_A'), ('employees', 'employer_cost', 'E_A'),
  ('revenues', 'amount', 'R_A'), ('expenses', 'amount', 'X_A'), ('subscriptions', 'amount', 'S_A');

-- (statement run by the owner, expected outcome, why)
create table nv_test.bound_cases (n serial, stmt text, expected text, why text);
insert into nv_test.bound_cases (stmt, expected, why) values
  ($$insert into public.revenues (workspace_id, amount, date) values ({A}, 1, '99999-01-01')$$, 'deny', 'a revenue in year 99999'),
  ($$insert into public.revenues (workspace_id, amount, date) values ({A}, 1, 'infinity')$$, 'deny', 'a revenue dated infinity'),
  ($$insert into public.expenses (workspace_id, amount, date) values ({A}, 1, '4713-01-01 BC')$$, 'deny', 'an expense in 4713 BC'),
  ($$insert into public.expenses (workspace_id, amount, date) values ({A}, 1, '1899-12-31')$$, 'deny', 'an expense before 1900'),
  ($$insert into public.expenses (workspace_id, amount, date) values ({A}, 1, '1900-01-01')$$, 'allow', 'an expense on the first day of 1900'),
  ($$insert into public.subscriptions (workspace_id, name, start_date) values ({A}, 'x', '2201-01-01')$$, 'deny', 'a subscription after 2200'),
  ($$update public.projects set target_release_date = '2200-12-31', start_date = '1990-05-01' where id = {P_A}$$, 'allow', 'a project released on the last day of 2200'),
  ($$update public.projects set target_release_date = '-infinity' where id = {P_A}$$, 'deny', 'a project released at -infinity'),
  ($$update public.employees set termination_date = 'infinity' where id = {E_A}$$, 'deny', 'an employee leaving at infinity'),
  ($$update public.employees set hire_date = '0001-01-01' where id = {E_A}$$, 'deny', 'an employee hired in year 1'),
  ($$update public.projects set platforms = array_fill('PC'::text, array[50]) where id = {P_A}$$, 'allow', '50 platforms'),
  ($$update public.projects set platforms = array_fill('PC'::text, array[51]) where id = {P_A}$$, 'deny', '51 platforms'),
  ($$update public.projects set platforms = array[repeat('x', 101)] where id = {P_A}$$, 'deny', 'a platform of 101 characters'),
  ($$update public.subscriptions set shared_across_projects = array_fill({P_A}::text, array[501]) where id = {S_A}$$, 'deny', 'a subscription shared 501 times'),
  ($$update public.employees set project_allocations = (select jsonb_agg(jsonb_build_object('project_id', i, 'percentage', 0)) from generate_series(1, 201) i) where id = {E_A}$$, 'deny', '201 allocations'),
  ($$update public.employees set project_allocations = jsonb_build_array(jsonb_build_object('project_id', repeat('p', 40000))) where id = {E_A}$$, 'deny', 'an allocation of 40 KB'),
  ($$update public.studio_dropdown_options set options = (select jsonb_agg(jsonb_build_object('id', i, 'label', 'L' || i)) from generate_series(1, 201) i) where id = {D_A}$$, 'deny', '201 options'),
  ($$update public.studio_dropdown_options set options = (select jsonb_agg(jsonb_build_object('id', i, 'label', 'L' || i)) from generate_series(1, 200) i) where id = {D_A}$$, 'allow', '200 options'),
  ($$update public.studio_dropdown_options set options = jsonb_build_array(jsonb_build_object('id', 'x', 'label', repeat('ş', 40000))) where id = {D_A}$$, 'deny', 'an option list of 80 KB'),
  ($$update public.workspaces set studio_name = U&'\200B\200B' where id = {A}$$, 'deny', 'a studio named by zero-width spaces'),
  ($$update public.workspaces set studio_name = U&'\00A0\3000\202E' where id = {A}$$, 'deny', 'a studio named by wide spaces and a direction control'),
  ($$update public.workspaces set studio_name = U&'\200BŞ' where id = {A}$$, 'allow', 'a studio name with a visible letter'),
  ($$update public.studio_dropdown_options set options = '[{"id": "a", "label": "\u200d\u2066"}]' where id = {D_A}$$, 'deny', 'an option named by invisible characters'),
  ($$update public.studio_dropdown_options set options = '[{"id": "a"}]' where id = {D_A}$$, 'deny', 'an option without a name'),
  ($$update public.studio_dropdown_options set options = '[{"id": "a", "label": "Seyahat"}, {"id": "b", "label": "Seyahat\u200b"}]' where id = {D_A}$$, 'deny', 'two options alike but for a zero-width space'),
  ($$update public.studio_dropdown_options set options = '[{"id": "a", "label": "\u00c7izim"}, {"id": "b", "label": " C\u0327izim"}]' where id = {D_A}$$, 'deny', 'two options alike after NFC'),
  ($$update public.studio_dropdown_options set options = '[{"id": "a", "label": "Ses"}, {"id": "b", "label": "Ses Efekti"}]' where id = {D_A}$$, 'allow', 'two different options');

select plan((select count(*)::int from nv_test.money_columns) + (select count(*)::int from nv_test.bound_cases) + 6);

-------------------------------------------------------------------------------
-- Money: NaN passed "amount >= 0" (NaN sorts above every number)
-------------------------------------------------------------------------------
select throws_ok(format('update public.%I set %I = %L where id = %L', tbl, col, 'NaN',
                        (select id from nv_test.fx where name = row_name)),
                 '23514', null, tbl || '.' || col || ' refuses NaN')
from nv_test.money_columns order by tbl, col;
select is(nv_test.run_as('member', $$with i as (insert into public.expenses (workspace_id, amount, category)
                                                values ({A}, 'NaN', 'software') returning 1)
                                     select to_jsonb(count(*)) from i$$),
          '{"error": "23514"}', 'a member''s NaN expense is refused');
select is(nv_test.run_as('member', $$with i as (insert into public.expenses (workspace_id, amount, category)
                                                values ({A}, '12.50', 'software') returning 1)
                                     select to_jsonb(count(*)) from i$$),
          '1', 'a numeric amount is stored');

-------------------------------------------------------------------------------
-- Dates, list sizes and names
-------------------------------------------------------------------------------
select is(nv_test.attempt('owner', stmt), expected, why)
from nv_test.bound_cases order by n;

-- A sign-up whose studio name shows nothing gets no studio, and the account is made.
insert into auth.users (id, email, email_confirmed_at, raw_user_meta_data)
values ('e0000000-0000-4000-8000-0000000000b1', 'blank@a.test', now(), jsonb_build_object('studio_name', U&'\200B\202E'));
select is((select count(*)::int from public.workspaces where user_id = 'e0000000-0000-4000-8000-0000000000b1'),
          0, 'a sign-up named by invisible characters makes no studio');

-------------------------------------------------------------------------------
-- A receipt's bytes replaced (an upload with x-upsert)
-------------------------------------------------------------------------------
select is(nv_test.run_as('member',
            $$with u as (insert into storage.objects (bucket_id, name, owner, metadata, version)
                         select bucket_id, name, {me}, '{"size": 2000, "mimetype": "application/pdf", "eTag": "\"b2\""}', 'v2'
                         from storage.objects where id = {O_A}
                         on conflict (bucket_id, name) do update
                           set metadata = excluded.metadata, version = excluded.version, updated_at = now()
                         returning 1)
              select to_jsonb(count(*)) from u$$, true),
          '1', 'a member replaces a receipt''s bytes');
select results_eq(
  $$select action, changed_by, (old_data ->> 'size')::int, (new_data ->> 'size')::int, new_data ->> 'version'
    from public.audit_log where table_name = 'receipts' and record_id = (select id from nv_test.fx where name = 'O_A')$$,
  $$values ('UPDATE'::text, (select id from nv_test.callers where name = 'member'), 1000, 2000, 'v2'::text)$$,
  'the trail records who replaced it, and its size before and after');
update public.workspace_members set permissions = '{"manage_team": true, "view_expenses": false}'
where user_id = (select id from nv_test.callers where name = 'custom');
select is(nv_test.run_as('custom', $$select to_jsonb(count(*)) from public.audit_log where table_name = 'receipts'$$),
          '0', 'a manager who may not see expenses does not see it');

select * from finish();
rollback;
