-- Money is a number.
--
-- numeric accepts 'NaN', and in PostgreSQL NaN sorts above every number, so
-- "amount >= 0" let it through: a NaN amount or balance turned every total it
-- was part of into NaN (or into 0 in readers that gave up on it). Every money
-- column now refuses it. (Infinity never fits numeric(14,2).)
--
-- Rows stored before this check are not changed here: money is never rewritten
-- behind its owners' backs. A database holding a NaN stops this migration with
-- the table, column and number of rows; correct them (the audit trail shows who
-- wrote them and what was there before) and apply it again.

do $$
declare
  c record;
  n bigint;
begin
  for c in
    select * from (values
      ('workspaces', 'starting_balance'),
      ('projects', 'budget'),
      ('employees', 'base_salary'),
      ('employees', 'employer_cost'),
      ('revenues', 'amount'),
      ('expenses', 'amount'),
      ('subscriptions', 'amount')) as t(tbl, col)
  loop
    execute format('select count(*) from public.%I where %I = %L::numeric', c.tbl, c.col, 'NaN') into n;
    if n > 0 then
      raise exception '% row(s) of public.% hold NaN in "%"', n, c.tbl, c.col
        using errcode = '23514',
              hint = format('find them with: select * from public.%I where %I = ''NaN''', c.tbl, c.col);
    end if;
    execute format('alter table public.%I add constraint %I check (%I <> %L::numeric)',
                   c.tbl, c.tbl || '_' || c.col || '_is_a_number', c.col, 'NaN');
  end loop;
end
$$;
