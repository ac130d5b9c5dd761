-- Catching up by changes: updated_at kept by the database on every record
-- table, tombstones of deleted rows and who reads them, their pruning, and
-- the clock clients take their checkpoint from. Within this one transaction
-- now() never moves, so "set by the database" reads as "equals now()".
-- (The out-of-order commit case needs two sessions: sync_out_of_order.sh.)
begin;
\ir fixture.sql

select plan(57);

-- Dates a row back without firing its triggers, as only a superuser can.
create function nv_test.backdate(tbl text, row_id uuid, at timestamptz) returns void
language plpgsql as $$
begin
  set local session_replication_role = replica;
  execute format('update public.%I set updated_at = $1 where id = $2', tbl) using at, row_id;
  set local session_replication_role = origin;
end
$$;

create function nv_test.version(tbl text, row_id uuid) returns timestamptz
language plpgsql stable as $$
declare
  v timestamptz;
begin
  execute format('select updated_at from public.%I where id = $1', tbl) into v using row_id;
  return v;
end
$$;

-------------------------------------------------------------------------------
-- Inserts: the version is the transaction's time, whatever the client sends
-------------------------------------------------------------------------------
create table nv_test.insert_cases (tbl text, stmt text);
insert into nv_test.insert_cases values
  ('workspaces', $$insert into public.workspaces (user_id, studio_name, updated_at) values ({me}, 'Forged', '2000-01-01')$$),
  ('workspace_invitations', $$insert into public.workspace_invitations (workspace_id, invited_by, email, updated_at) values ({A}, {me}, 'forged@a.test', '2999-01-01')$$),
  ('studio_dropdown_options', $$insert into public.studio_dropdown_options (workspace_id, dropdown_type, updated_at) values ({A}, 'revenue_source', '2000-01-01')$$),
  ('projects', $$insert into public.projects (workspace_id, name, updated_at) values ({A}, 'Forged', '2999-01-01')$$),
  ('revenues', $$insert into public.revenues (workspace_id, amount, updated_at) values ({A}, 1, '2000-01-01')$$),
  ('expenses', $$insert into public.expenses (workspace_id, amount, updated_at) values ({A}, 1, '2999-01-01')$$),
  ('subscriptions', $$insert into public.subscriptions (workspace_id, name, updated_at) values ({A}, 'Forged', 'infinity')$$),
  ('employees', $$insert into public.employees (workspace_id, full_name, updated_at) values ({A}, 'Forged', '-infinity')$$);
select is(nv_test.run_as('owner', format('with t as (%s returning updated_at) select to_jsonb(updated_at = now()) from t', stmt), true),
          'true', tbl || ': a client inserting a row cannot choose its updated_at')
from nv_test.insert_cases order by tbl;
-- Memberships are written by procedures and the studio trigger only.
insert into public.workspace_members (workspace_id, user_id, updated_at)
select (select id from nv_test.fx where name = 'A2'), id, '2000-01-01' from nv_test.callers where name = 'member';
select is((select m.updated_at from public.workspace_members m
           where m.workspace_id = (select id from nv_test.fx where name = 'A2')
             and m.user_id = (select id from nv_test.callers where name = 'member')),
          now(), 'workspace_members: not even the platform sets updated_at by hand');
select is((select m.updated_at from public.workspace_members m
           join public.workspaces w on w.id = m.workspace_id where w.studio_name = 'Forged'),
          now(), 'the owner membership made by the studio trigger has one too');

-------------------------------------------------------------------------------
-- Updates: every real change gives a new version; an empty one does not
-------------------------------------------------------------------------------
-- (fixture row, table, caller, statement changing the row and forging the
-- version; it yields how many rows it changed)
create table nv_test.update_cases (fx text, tbl text, caller text, stmt text);
insert into nv_test.update_cases values
  ('A', 'workspaces', 'owner', $$update public.workspaces set studio_name = 'Moved on', updated_at = '2999-01-01' where id = {A}$$),
  ('M_spare', 'workspace_members', 'owner', $$update public.workspace_members set role = 'viewer', updated_at = '2000-01-02' where id = {M_spare}$$),
  ('D_A', 'studio_dropdown_options', 'owner', $$update public.studio_dropdown_options set options = '[]', updated_at = '2999-01-01' where id = {D_A}$$),
  ('P_A', 'projects', 'member', $$update public.projects set status = 'Released', updated_at = '2000-01-02' where id = {P_A}$$),
  ('R_A', 'revenues', 'partner', $$update public.revenues set amount = 7, updated_at = '2999-01-01' where id = {R_A}$$),
  ('X_A', 'expenses', 'member', $$update public.expenses set amount = 8, updated_at = '2000-01-02' where id = {X_A}$$),
  ('S_A', 'subscriptions', 'member', $$update public.subscriptions set amount = 9, updated_at = '2999-01-01' where id = {S_A}$$),
  ('E_A', 'employees', 'custom', $$update public.employees set role_title = 'x', updated_at = '2000-01-02' where id = {E_A}$$),
  ('E_A', 'employee_bank_details', 'custom', $$update public.employee_bank_details set iban = 'TR33', updated_at = '2000-01-02' where id = {E_A}$$);
update nv_test.update_cases set stmt = format('with u as (%s returning 1) select to_jsonb(count(*)) from u', stmt);
-- Invitations change through the procedures only.
insert into nv_test.update_cases values
  ('I_A', 'workspace_invitations', 'invitee', $$select to_jsonb(count(*)) from (select public.decline_workspace_invitation({I_A})) x$$);
do $$ begin perform nv_test.backdate(c.tbl, f.id, '2000-01-01') from nv_test.update_cases c join nv_test.fx f on f.name = c.fx; end $$;
create table nv_test.update_results as
select c.tbl, f.id, c.caller, nv_test.run_as(c.caller, c.stmt, true) as changed
from nv_test.update_cases c join nv_test.fx f on f.name = c.fx;
select is(jsonb_build_object('changed', changed, 'fresh', nv_test.version(tbl, id) = now()),
          '{"changed": 1, "fresh": true}', tbl || ': a change by ' || caller || ' sets updated_at to the transaction''s time')
from nv_test.update_results order by tbl;

do $$ begin perform nv_test.backdate(c.tbl, f.id, '2000-01-01') from nv_test.update_cases c join nv_test.fx f on f.name = c.fx; end $$;
select is(nv_test.run_as('owner', $$with u as (update public.expenses set amount = amount, updated_at = '2999-01-01'
                                                where id = {X_A} returning updated_at)
                                    select to_jsonb(updated_at) from u$$, true),
          to_jsonb('2000-01-01'::timestamptz), 'an update that changes nothing keeps the version, forged or not');
select is((select count(*)::int from public.audit_log where action = 'UPDATE' and table_name = 'expenses'
             and record_id = (select id from nv_test.fx where name = 'X_A')),
          1, 'and adds nothing to the audit trail (which holds the one real change)');

-- A cascade is a change as well: the project's records lose their reference.
select is(nv_test.run_as('owner', $$with d as (delete from public.projects where id = {P_A} returning 1)
                                    select to_jsonb(count(*)) from d$$, true),
          '1', 'the owner deletes a project');
select is(array[nv_test.version('revenues', (select id from nv_test.fx where name = 'R_A')),
                nv_test.version('expenses', (select id from nv_test.fx where name = 'X_A')),
                nv_test.version('employees', (select id from nv_test.fx where name = 'E_A')),
                nv_test.version('subscriptions', (select id from nv_test.fx where name = 'S_A'))],
          array[now(), now(), now(), now()],
          'rows unlinked from it (revenue, expense, employee, shared subscription) get a new version');

-------------------------------------------------------------------------------
-- Tombstones
-------------------------------------------------------------------------------
select is(nv_test.run_as('owner', $$with d as (delete from public.expenses where id = {X_A} returning 1),
                                         r as (delete from public.revenues where id = {R_A} returning 1)
                                    select to_jsonb((select count(*) from d) + (select count(*) from r))$$, true),
          '2', 'the owner deletes an expense and a revenue');
select results_eq(
  $$select table_name, row_id, workspace_id, user_id, deleted_at from public.deleted_rows
    where row_id in (select id::text from nv_test.fx where name in ('P_A', 'X_A', 'R_A')) order by table_name$$,
  $$select t, (select id::text from nv_test.fx where name = f), (select id from nv_test.fx where name = 'A'), null::uuid, now()
    from (values ('expenses', 'X_A'), ('projects', 'P_A'), ('revenues', 'R_A')) v(t, f) order by t$$,
  'each deletion leaves its table, row id, studio and time');

-- Who reads which tombstone: the rules of the deleted row's table.
-- custom holds {"manage_team": true}: expenses yes, revenues no, and the bank
-- details of an employee (whose id they carry), which only managers read.
select is(nv_test.run_as('custom', $$with d as (delete from public.employee_bank_details where id = {E_A} returning 1)
                                     select to_jsonb(count(*)) from d$$, true),
          '1', 'a manager removes an employee''s bank details');
create table nv_test.tombstone_cases (caller text, fx text, visible boolean);
insert into nv_test.tombstone_cases values
  ('custom', 'E_A', true), ('member', 'E_A', false), ('viewer', 'E_A', false),
  ('owner', 'X_A', true), ('owner', 'R_A', true), ('owner', 'P_A', true),
  ('member', 'X_A', true), ('member', 'R_A', true),
  ('viewer', 'P_A', true),
  ('custom', 'X_A', true), ('custom', 'R_A', false), ('custom', 'P_A', true),
  ('outsider', 'X_A', false), ('outsider', 'P_A', false),
  ('anon', 'P_A', false);
select is(nv_test.run_as(caller, format($$select to_jsonb(count(*) = 1) from public.deleted_rows where row_id = {%s}::text$$, fx)),
          to_jsonb(visible), format('%s %s the tombstone of %s', caller, case when visible then 'reads' else 'does not read' end, fx))
from nv_test.tombstone_cases order by caller, fx;

-- A member who is removed learns it from their own membership's tombstone.
select is(nv_test.run_as('owner', $$with d as (delete from public.workspace_members where id = {M_spare} returning 1)
                                    select to_jsonb(count(*)) from d$$, true),
          '1', 'the owner removes a member');
select is(nv_test.run_as('spare', $$select jsonb_agg(jsonb_build_array(table_name, row_id, workspace_id)) from public.deleted_rows$$),
          jsonb_build_array(jsonb_build_array('workspace_members', (select id from nv_test.fx where name = 'M_spare'),
                                              (select id from nv_test.fx where name = 'A'))),
          'the removed member reads that their membership is gone, and no other tombstone of the studio');
select is(nv_test.run_as('outsider', $$select to_jsonb(count(*)) from public.deleted_rows where row_id = {M_spare}::text$$),
          '0', 'an outsider does not');
select is(nv_test.run_as('viewer', $$select to_jsonb(count(*)) from public.deleted_rows where row_id = {M_spare}::text$$),
          '1', 'the remaining members do');

-- Rows that go with their studio leave no tombstone of their own; the
-- memberships do, so each former member learns the studio is gone.
insert into public.projects (workspace_id, name) select id, 'Doomed' from nv_test.fx where name = 'A2';
select is(nv_test.run_as('owner', $$with d as (delete from public.workspaces where id = {A2} returning 1)
                                    select to_jsonb(count(*)) from d$$, true),
          '1', 'the owner deletes a second studio');
select is(nv_test.run_as('member', $$select jsonb_agg(table_name order by table_name) from public.deleted_rows where workspace_id = {A2}$$),
          '["workspace_members"]', 'its former member reads the end of their membership and nothing else of it');
select is((select array_agg(table_name order by table_name) from public.deleted_rows
           where workspace_id = (select id from nv_test.fx where name = 'A2')),
          array['workspace_members', 'workspace_members', 'workspaces'],
          'no tombstone is kept for the studio''s records');

-- Clients never write tombstones.
create table nv_test.write_cases (stmt text);
insert into nv_test.write_cases values
  ($$insert into public.deleted_rows (table_name, row_id, workspace_id) values ('expenses', 'x', {A})$$),
  ($$update public.deleted_rows set deleted_at = now() - interval '90 days'$$),
  ($$delete from public.deleted_rows$$),
  ($$select public.prune_deleted_rows()$$),
  ($$select count(*) from (select public.nv_record_deletion()) x$$);
select is(array_agg(nv_test.attempt(c.name, w.stmt) order by c.name, w.stmt),
          array_fill('deny'::text, array[(select count(*)::int * 3 from nv_test.write_cases)]),
          'no client (owner, outsider, anon) inserts, changes, deletes or prunes tombstones')
from nv_test.callers c cross join nv_test.write_cases w where c.name in ('owner', 'outsider', 'anon');

-------------------------------------------------------------------------------
-- Pruning after the retention period
-------------------------------------------------------------------------------
delete from public.deleted_rows;
insert into public.deleted_rows (table_name, row_id, workspace_id, deleted_at)
select 'projects', 'age ' || d, (select id from nv_test.fx where name = 'A'), now() - make_interval(days => d)
from unnest(array[0, 29, 30, 31, 400]) as d;
select is(public.prune_deleted_rows(), 2::bigint, 'pruning removes the tombstones older than 30 days');
select is((select array_agg(row_id order by row_id) from public.deleted_rows),
          array['age 0', 'age 29', 'age 30'], 'and keeps every younger one');

-- The delete trigger prunes a batch on every 500th tombstone only.
insert into public.deleted_rows (table_name, row_id, workspace_id, deleted_at)
select 'projects', 'old', (select id from nv_test.fx where name = 'A'), now() - interval '31 days';
do $$ begin perform setval('public.deleted_rows_id_seq', (currval('public.deleted_rows_id_seq') / 500 + 1) * 500); end $$;
delete from public.subscriptions where id = (select id from nv_test.fx where name = 'S_A');
select is((select count(*)::int from public.deleted_rows where row_id = 'old'), 1,
          'a deletion that is not the 500th leaves the pruning for later');
do $$ begin perform setval('public.deleted_rows_id_seq', (currval('public.deleted_rows_id_seq') / 500 + 1) * 500 - 1); end $$;
delete from public.employees where id = (select id from nv_test.fx where name = 'E_A');
select is(jsonb_build_object(
            'expired', (select count(*) from public.deleted_rows where row_id = 'old'),
            'own', (select count(*) from public.deleted_rows where row_id = (select id::text from nv_test.fx where name = 'E_A')),
            'younger', (select count(*) from public.deleted_rows where row_id = 'age 29')),
          '{"expired": 0, "own": 1, "younger": 1}',
          'the 500th prunes the expired tombstones and keeps its own and the younger ones');

-------------------------------------------------------------------------------
-- The clock clients take their checkpoint from
-------------------------------------------------------------------------------
select is(nv_test.run_as('member', $$select jsonb_build_object('keys', (select jsonb_agg(k order by k) from jsonb_object_keys(c) k),
                                                               'now', (c ->> 'now')::timestamptz = now(),
                                                               'retention_days', c -> 'retention_days',
                                                               'integer bound', jsonb_typeof(c -> 'max_transaction_seconds'))
                                    from public.sync_clock() c$$),
          '{"keys": ["max_transaction_seconds", "now", "retention_days"], "now": true, "retention_days": 30, "integer bound": "number"}',
          'a signed-in user reads the database time, the retention and the transaction bound');
-- The bound must outlast every request's statement time-out.
select cmp_ok((public.sync_clock() ->> 'max_transaction_seconds')::numeric, '>',
              (select max(extract(epoch from s.value::interval))
               from pg_db_role_setting d cross join unnest(d.setconfig) as c(entry)
               cross join lateral (select split_part(c.entry, '=', 2) as value) s
               where d.setrole in (select oid from pg_roles where rolname in ('anon', 'authenticated', 'authenticator', 'service_role'))
                 and split_part(c.entry, '=', 1) = 'statement_timeout'),
              'the transaction bound exceeds the API roles'' statement time-outs');
select is(nv_test.run_as('anon', $$select public.sync_clock()$$), '{"error": "42501"}', 'an anonymous caller gets no clock');

select * from finish();
rollback;
