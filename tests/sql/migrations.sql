-- Migrations applied over data that was already there: each rebuilds the
-- state before it in the test's transaction and applies the migration file
-- again, as the migrations' role. (Errors printed by an expected refusal are
-- part of the output.)
begin;
\ir fixture.sql

select plan(4);

-------------------------------------------------------------------------------
-- Bank details move to their own table without loss
-------------------------------------------------------------------------------
drop table public.employee_bank_details;
alter table public.employees add column iban text, add column notes text;
update public.employees set iban = 'TR120006200000000123456789', notes = 'Maaş 28''inde'
where id = (select id from nv_test.fx where name = 'E_A');
insert into public.employees (workspace_id, full_name, notes)
select id, 'Notes only', 'Yarı zamanlı' from nv_test.fx where name = 'A';
insert into public.employees (workspace_id, full_name) select id, 'Nothing' from nv_test.fx where name = 'A';
set local role nv_migrator;
\ir ../../supabase/migrations/20250601000620_bank_details_for_team_managers.sql
reset role;
select results_eq(
  $$select e.full_name, b.iban, b.notes from public.employee_bank_details b
    join public.employees e on e.id = b.id order by e.full_name$$,
  $$values ('Employee A'::text, 'TR120006200000000123456789'::text, 'Maaş 28''inde'::text),
           ('Notes only', null, 'Yarı zamanlı')$$,
  'every IBAN and note moves to the bank details, employees without any get no row');
select is((select count(*)::int from information_schema.columns
           where table_schema = 'public' and table_name = 'employees' and column_name in ('iban', 'notes')),
          0, 'and the employees table no longer holds them');

-------------------------------------------------------------------------------
-- Money: stored NaN stops the migration
-------------------------------------------------------------------------------
-- A database that already holds a NaN refuses the migration instead of
-- rewriting anyone's money (the error it prints here is expected).
do $$
declare
  c record;
begin
  for c in select * from (values ('workspaces', 'starting_balance'), ('projects', 'budget'),
                                 ('employees', 'base_salary'), ('employees', 'employer_cost'),
                                 ('revenues', 'amount'), ('expenses', 'amount'), ('subscriptions', 'amount')) v(tbl, col) loop
    execute format('alter table public.%I drop constraint %I', c.tbl, c.tbl || '_' || c.col || '_is_a_number');
  end loop;
end
$$;
update public.expenses set amount = 'NaN' where id = (select id from nv_test.fx where name = 'X_A');
savepoint before_migration;
set local role nv_migrator;
\set ON_ERROR_STOP 0
\ir ../../supabase/migrations/20250601000610_money_is_a_number.sql
\set ON_ERROR_STOP 1
rollback to savepoint before_migration;
reset role;
select is(:'LAST_ERROR_SQLSTATE'::text, '23514'::text, 'the money migration checks the rows already stored');
select is((select amount::text from public.expenses where id = (select id from nv_test.fx where name = 'X_A')),
          'NaN', 'and changes none of them');

select * from finish();
rollback;
