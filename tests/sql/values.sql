-- What a column may hold, whoever writes it: money is a number.
begin;
\ir fixture.sql

create table nv_test.money_columns (tbl text, col text, row_name text);
insert into nv_test.money_columns values
  ('workspaces', 'starting_balance', 'A'), ('projects', 'budget', 'P_A'),
  ('employees', 'base_salary', 'E_A'), ('employees', 'employer_cost', 'E_A'),
  ('revenues', 'amount', 'R_A'), ('expenses', 'amount', 'X_A'), ('subscriptions', 'amount', 'S_A');

select plan((select count(*)::int from nv_test.money_columns) + 2);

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

select * from finish();
rollback;
