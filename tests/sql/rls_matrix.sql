-- Row-level security matrix: every caller against every table and the
-- receipts bucket, for read, insert, update and delete, plus the known
-- escalation attempts. One table drives every case.
begin;
\ir fixture.sql
-- An employee without bank details yet (target of inserts).
insert into public.employees (workspace_id, full_name) select id, 'Leaver' from nv_test.fx where name = 'A';

-- expect: one letter per caller, in the order
--   owner, partner, member, viewer, custom, outsider, anon
--   Y = allowed, N = denied, . = not checked for that caller.
-- A statement that touches no row counts as denied.
create table nv_test.matrix (object text, op text, expect text, stmt text);
insert into nv_test.matrix values
  -- studios
  ('workspaces', 'read', 'YYYYYNN', $$select count(*) from public.workspaces where id = {A}$$),
  ('workspaces', 'insert', 'YYYYYYN', $$insert into public.workspaces (user_id, studio_name) values ({me}, 'New studio')$$),
  ('workspaces', 'update name', 'YYNNYNN', $$update public.workspaces set studio_name = 'Renamed', currency_code = 'EUR' where id = {A}$$),
  ('workspaces', 'delete', 'YNNNNNN', $$delete from public.workspaces where id = {A}$$),
  ('workspaces', 'update starting_balance', 'YYNNNNN', $$update public.workspaces set starting_balance = 5000 where id = {A}$$),
  ('workspaces', 'change creator', 'NNNNNNN', $$update public.workspaces set user_id = (select id from nv_test.callers where name = 'partner') where id = {A}$$),
  ('workspaces', 'insert for someone else', 'NNNNNNN', $$insert into public.workspaces (user_id, studio_name) values ((select id from nv_test.callers where name = 'spare'), 'Theirs')$$),
  -- memberships
  ('workspace_members', 'read', 'YYYYYNN', $$select count(*) from public.workspace_members where id = {M_spare}$$),
  ('workspace_members', 'insert', 'NNNNNNN', $$insert into public.workspace_members (workspace_id, user_id, role) values ({A}, (select id from nv_test.callers where name = 'invitee'), 'member')$$),
  ('workspace_members', 'update', 'YYNNYNN', $$update public.workspace_members set role = 'viewer', permissions = '{"view_expenses": true}' where id = {M_spare}$$),
  ('workspace_members', 'delete', 'YYNNYNN', $$delete from public.workspace_members where id = {M_spare}$$),
  ('workspace_members', 'promote to owner', 'NNNNNNN', $$update public.workspace_members set role = 'owner' where id = {M_spare}$$),
  ('workspace_members', 'promote to OWNER', 'NNNNNNN', $$update public.workspace_members set role = 'OWNER' where id = {M_spare}$$),
  ('workspace_members', 'promote self to owner', 'NNNNNNN', $$update public.workspace_members set role = 'Owner' where workspace_id = {A} and user_id = {me}$$),
  ('workspace_members', 'update owner row', 'NNNNNNN', $$update public.workspace_members set permissions = '{}' where id = {M_owner}$$),
  ('workspace_members', 'delete owner row', 'NNNNNNN', $$delete from public.workspace_members where id = {M_owner}$$),
  ('workspace_members', 'leave (own row)', 'NYYYYNN', $$delete from public.workspace_members where workspace_id = {A} and user_id = {me}$$),
  ('workspace_members', 'move to another studio', 'NNNNNNN', $$update public.workspace_members set workspace_id = {A2} where id = {M_spare}$$),
  ('workspace_members', 'hand to another user', 'NNNNNNN', $$update public.workspace_members set user_id = {me} where id = {M_spare}$$),
  -- team rights: never one's own row, only rights one holds, partners only from the owner or a partner
  ('workspace_members', 'change own rights', 'NNNNNNN', $$update public.workspace_members set permissions = public.nv_full_permissions() where workspace_id = {A} and user_id = {me}$$),
  ('workspace_members', 'change own role', 'NNNNNNN', $$update public.workspace_members set role = 'partner' where workspace_id = {A} and user_id = {me}$$),
  ('workspace_members', 'grant a right the granter holds', 'YYNNYNN', $$update public.workspace_members set permissions = '{"manage_team": true}' where id = {M_spare}$$),
  ('workspace_members', 'grant a right the granter lacks', 'YYNNNNN', $$update public.workspace_members set permissions = '{"add_revenue": true}' where id = {M_spare}$$),
  ('workspace_members', 'grant every right', 'YYNNNNN', $$update public.workspace_members set permissions = public.nv_full_permissions() where id = {M_spare}$$),
  ('workspace_members', 'promote to partner', 'YYNNNNN', $$update public.workspace_members set role = 'partner', permissions = '{"view_expenses": true}' where id = {M_spare}$$),
  ('workspace_members', 'promote to PARTNER', 'YYNNNNN', $$update public.workspace_members set role = 'PARTNER', permissions = '{"view_expenses": true}' where id = {M_spare}$$),
  ('workspace_members', 'role defaults beyond the granter', 'YYNNNNN', $$update public.workspace_members set role = 'member', permissions = '{}' where id = {M_viewer}$$),
  -- invitations
  ('workspace_invitations', 'read', 'YYYYYNN', $$select count(*) from public.workspace_invitations where id = {I_A}$$),
  ('workspace_invitations', 'insert', 'YYNNYNN', $$insert into public.workspace_invitations (workspace_id, invited_by, email, role, permissions, status) values ({A}, {me}, 'new@a.test', 'viewer', '{"view_expenses": true}', 'pending')$$),
  ('workspace_invitations', 'invite with member defaults', 'YYNNNNN', $$insert into public.workspace_invitations (workspace_id, invited_by, email, role, permissions, status) values ({A}, {me}, 'new@a.test', 'member', '{}', 'pending')$$),
  ('workspace_invitations', 'invite with a right the inviter holds', 'YYNNYNN', $$insert into public.workspace_invitations (workspace_id, invited_by, email, role, permissions, status) values ({A}, {me}, 'new@a.test', 'member', '{"manage_team": true}', 'pending')$$),
  ('workspace_invitations', 'invite with a right the inviter lacks', 'YYNNNNN', $$insert into public.workspace_invitations (workspace_id, invited_by, email, role, permissions, status) values ({A}, {me}, 'new@a.test', 'member', '{"add_revenue": true}', 'pending')$$),
  ('workspace_invitations', 'invite as partner', 'YYNNNNN', $$insert into public.workspace_invitations (workspace_id, invited_by, email, role, permissions, status) values ({A}, {me}, 'new@a.test', 'partner', '{"view_expenses": true}', 'pending')$$),
  ('workspace_invitations', 'insert look-alike e-mail (Kelvin sign)', 'YYNNYNN', $$insert into public.workspace_invitations (workspace_id, invited_by, email, role, permissions, status) values ({A}, {me}, U&'\212Aate@a.test', 'viewer', '{"view_expenses": true}', 'pending')$$),
  ('workspace_invitations', 'update', 'NNNNNNN', $$update public.workspace_invitations set status = 'accepted' where id = {I_A}$$),
  ('workspace_invitations', 'delete', 'YYNNYNN', $$delete from public.workspace_invitations where id = {I_A}$$),
  ('workspace_invitations', 'invite as owner', 'NNNNNNN', $$insert into public.workspace_invitations (workspace_id, invited_by, email, role, status) values ({A}, {me}, 'new@a.test', 'owner', 'pending')$$),
  ('workspace_invitations', 'invite as OWNER', 'NNNNNNN', $$insert into public.workspace_invitations (workspace_id, invited_by, email, role, status) values ({A}, {me}, 'new@a.test', 'OWNER', 'pending')$$),
  ('workspace_invitations', 'invite in another''s name', 'NNNNNNN', $$insert into public.workspace_invitations (workspace_id, invited_by, email, role, status) values ({A}, (select id from nv_test.callers where name = 'spare'), 'new@a.test', 'member', 'pending')$$),
  ('workspace_invitations', 'insert already accepted', 'NNNNNNN', $$insert into public.workspace_invitations (workspace_id, invited_by, email, role, status) values ({A}, {me}, 'new@a.test', 'member', 'accepted')$$),
  ('workspace_invitations', 'insert mixed-case e-mail', 'NNNNNNN', $$insert into public.workspace_invitations (workspace_id, invited_by, email, role, status) values ({A}, {me}, 'New@A.test', 'member', 'pending')$$),
  ('workspace_invitations', 'second pending for same e-mail', 'NNNNNNN', $$insert into public.workspace_invitations (workspace_id, invited_by, email, role, status) values ({A}, {me}, 'invitee@a.test', 'member', 'pending')$$),
  ('workspace_invitations', 'read one addressed to me', '.....Y.', $$select count(*) from public.workspace_invitations where id = {I_X}$$),
  ('workspace_invitations', 'move to another studio', 'NNNNNNN', $$update public.workspace_invitations set workspace_id = {A2} where id = {I_A}$$),
  -- option lists
  ('studio_dropdown_options', 'read', 'YYYYYNN', $$select count(*) from public.studio_dropdown_options where id = {D_A}$$),
  ('studio_dropdown_options', 'insert', 'YYNNYNN', $$insert into public.studio_dropdown_options (workspace_id, dropdown_type, options) values ({A}, 'currency', '[]')$$),
  ('studio_dropdown_options', 'update', 'YYNNYNN', $$update public.studio_dropdown_options set options = '[]', updated_at = now() where id = {D_A}$$),
  ('studio_dropdown_options', 'delete', 'NNNNNNN', $$delete from public.studio_dropdown_options where id = {D_A}$$),
  ('studio_dropdown_options', 'upsert existing kind', 'YYNNYNN', $$insert into public.studio_dropdown_options (workspace_id, dropdown_type, options) values ({A}, 'expense_category', '[]') on conflict (workspace_id, dropdown_type) do update set options = excluded.options, updated_at = now()$$),
  -- projects
  ('projects', 'read', 'YYYYYNN', $$select count(*) from public.projects where id = {P_A}$$),
  ('projects', 'insert', 'YYYNNNN', $$insert into public.projects (workspace_id, name, platforms, status, budget) values ({A}, 'New game', array['PC'], 'In Development', 100)$$),
  ('projects', 'update', 'YYYNNNN', $$update public.projects set name = 'Renamed', budget = 2000 where id = {P_A}$$),
  ('projects', 'delete', 'YYNNNNN', $$delete from public.projects where id = {P_A}$$),
  ('projects', 'move to another studio', 'NNNNNNN', $$update public.projects set workspace_id = {A2} where id = {P_A}$$),
  -- revenues
  ('revenues', 'read', 'YYYYNNN', $$select count(*) from public.revenues where id = {R_A}$$),
  ('revenues', 'insert', 'YYNNNNN', $$insert into public.revenues (workspace_id, project_id, amount, date, source) values ({A}, null, 10, '2025-03-07', 'grants')$$),
  ('revenues', 'update', 'YYNNNNN', $$update public.revenues set amount = 99, project_id = null where id = {R_A}$$),
  ('revenues', 'delete', 'YYNNNNN', $$delete from public.revenues where id = {R_A}$$),
  ('revenues', 'move to another studio', 'NNNNNNN', $$update public.revenues set workspace_id = {A2}, project_id = null where id = {R_A}$$),
  -- expenses
  ('expenses', 'read', 'YYYYYNN', $$select count(*) from public.expenses where id = {X_A}$$),
  ('expenses', 'insert', 'YYYNNNN', $$insert into public.expenses (workspace_id, amount, date, category, description, payment_method) values ({A}, 10, '2025-03-05', 'software', 'x', 'Credit Card')$$),
  ('expenses', 'update', 'YYYNNNN', $$update public.expenses set amount = 11 where id = {X_A}$$),
  ('expenses', 'delete', 'YYNNNNN', $$delete from public.expenses where id = {X_A}$$),
  -- salary payments: only those who manage the team, and the payroll run's shape for managers who add no expenses
  ('expenses', 'insert payroll row', 'YYNNYNN', $$insert into public.expenses (workspace_id, employee_id, payroll_period, amount, category) values ({A}, {E_A}, '2025-03', 1250, 'salaries')$$),
  ('expenses', 'payroll row of another category', 'YYNNNNN', $$insert into public.expenses (workspace_id, employee_id, payroll_period, amount, category) values ({A}, {E_A}, '2025-03', 99999, 'software')$$),
  ('expenses', 'payroll row with a receipt', 'YYNNNNN', $$insert into public.expenses (workspace_id, employee_id, payroll_period, amount, category, receipt_url) values ({A}, {E_A}, '2025-03', 1250, 'salaries', 'https://example.test/x.pdf')$$),
  ('expenses', 'mark a month paid on an expense', 'YYNNNNN', $$update public.expenses set employee_id = {E_A}, payroll_period = '2031-01' where id = {X_A}$$),
  -- a paid month stays in the payroll key: its employee and period change only with the team right
  ('expenses', 'clear the employee of a paid salary', 'YYNNNNN', $$update public.expenses set employee_id = null where id = {X_PAY}$$),
  ('expenses', 'clear the period of a paid salary', 'YYNNNNN', $$update public.expenses set payroll_period = null where id = {X_PAY}$$),
  ('expenses', 'move a paid salary to another month', 'YYNNNNN', $$update public.expenses set payroll_period = '2025-02' where id = {X_PAY}$$),
  ('expenses', 'edit the amount of a paid salary', 'YYYNNNN', $$update public.expenses set amount = 1300 where id = {X_PAY}$$),
  ('expenses', 'link another studio''s project', 'NNNNNNN', $$insert into public.expenses (workspace_id, project_id, amount) values ({A}, {P_B}, 10)$$),
  ('expenses', 'move to another studio', 'NNNNNNN', $$update public.expenses set workspace_id = {A2}, project_id = null where id = {X_A}$$),
  -- subscriptions
  ('subscriptions', 'read', 'YYYYYNN', $$select count(*) from public.subscriptions where id = {S_A}$$),
  ('subscriptions', 'insert', 'YYYNNNN', $$insert into public.subscriptions (workspace_id, name, amount, billing_cycle, start_date, shared_across_projects) values ({A}, 'Tool', 9, 'yearly', '2025-01-01', '{}')$$),
  ('subscriptions', 'update', 'YYYNNNN', $$update public.subscriptions set amount = 10 where id = {S_A}$$),
  ('subscriptions', 'delete', 'YYNNNNN', $$delete from public.subscriptions where id = {S_A}$$),
  ('subscriptions', 'move to another studio', 'NNNNNNN', $$update public.subscriptions set workspace_id = {A2} where id = {S_A}$$),
  -- employees
  ('employees', 'read', 'YYYYYNN', $$select count(*) from public.employees where id = {E_A}$$),
  ('employees', 'insert', 'YYNNYNN', $$insert into public.employees (workspace_id, full_name, base_salary) values ({A}, 'New hire', 100)$$),
  ('employees', 'update', 'YYNNYNN', $$update public.employees set base_salary = 1100 where id = {E_A}$$),
  ('employees', 'delete', 'YYNNYNN', $$delete from public.employees where id = {E_A}$$),
  ('employees', 'move to another studio', 'NNNNNNN', $$update public.employees set workspace_id = {A2}, primary_project_id = null where id = {E_A}$$),
  -- bank details: those who manage the team only, by every way of reading
  ('employee_bank_details', 'read', 'YYNNYNN', $$select count(*) from public.employee_bank_details where id = {E_A}$$),
  ('employee_bank_details', 'read as an embed of employees', 'YYNNYNN', $$select count(*) from public.employees e join public.employee_bank_details b on b.id = e.id where e.id = {E_A}$$),
  ('employee_bank_details', 'read through the employees row', 'NNNNNNN', $$select count(*) from public.employees e where e.id = {E_A} and to_jsonb(e) ?| array['iban', 'notes']$$),
  ('employee_bank_details', 'insert', 'YYNNYNN', $$insert into public.employee_bank_details (id, workspace_id, iban) select id, workspace_id, 'TR99' from public.employees where workspace_id = {A} and full_name = 'Leaver'$$),
  ('employee_bank_details', 'update', 'YYNNYNN', $$update public.employee_bank_details set iban = 'TR33', notes = null where id = {E_A}$$),
  ('employee_bank_details', 'delete', 'YYNNYNN', $$delete from public.employee_bank_details where id = {E_A}$$),
  ('employee_bank_details', 'for another studio''s employee', 'NNNNNNN', $$insert into public.employee_bank_details (id, workspace_id, iban) values ({E_A}, {A2}, 'TR99')$$),
  -- money audit trail
  ('audit_log', 'read', 'YYNNYNN', $$select count(*) from public.audit_log where workspace_id = {A}$$),
  ('audit_log', 'read revenue rows', 'YYNNNNN', $$select count(*) from public.audit_log where workspace_id = {A} and table_name = 'revenues'$$),
  ('audit_log', 'read expense rows', 'YYNNYNN', $$select count(*) from public.audit_log where workspace_id = {A} and table_name = 'expenses'$$),
  ('audit_log', 'insert', 'NNNNNNN', $$insert into public.audit_log (workspace_id, table_name, record_id, action) values ({A}, 'expenses', {X_A}, 'DELETE')$$),
  ('audit_log', 'delete', 'NNNNNNN', $$delete from public.audit_log where workspace_id = {A}$$),
  -- receipts bucket
  ('receipts', 'read', 'YYYYYNN', $$select count(*) from storage.objects where id = {O_A}$$),
  ('receipts', 'insert', 'YYYNNNN', $$insert into storage.objects (bucket_id, name, owner) values ('receipts', {A}::text || '/1700000000001_new.png', {me})$$),
  ('receipts', 'update', 'YYYNNNN', $$update storage.objects set metadata = '{"size": 1}' where id = {O_A}$$),
  ('receipts', 'delete', 'YYYNNNN', $$delete from storage.objects where id = {O_A}$$),
  ('receipts', 'upload into another studio', 'NNNNNYN', $$insert into storage.objects (bucket_id, name, owner) values ('receipts', {B}::text || '/1700000000001_x.pdf', {me})$$),
  ('receipts', 'upload outside a studio folder', 'NNNNNNN', $$insert into storage.objects (bucket_id, name, owner) values ('receipts', 'not-a-studio/1700000000001_x.pdf', {me})$$),
  -- procedures
  ('rpc', 'members of studio A', 'YYYYYNN', $$select count(*) from public.get_workspace_members_with_emails({A})$$),
  ('rpc', 'invitation eligibility in A', 'YYNNYNN', $$select count(*) from public.check_workspace_invitation_eligibility({A}, 'new@a.test')$$),
  ('rpc', 'accept someone else''s invitation', 'NNNNNNN', $$select count(*) from public.accept_workspace_invitation({I_A})$$),
  ('rpc', 'decline someone else''s invitation', 'NNNNNNN', $$select count(*) from public.decline_workspace_invitation({I_A})$$),
  ('rpc', 'accept own invitation', '.....Y.', $$select count(*) from public.accept_workspace_invitation({I_X})$$),
  ('rpc', 'user exists by e-mail', 'YYYYYYN', $$select count(*) from public.check_user_exists_by_email('spare@a.test') where check_user_exists_by_email$$),
  ('rpc', 'auth status', 'YYYYYYY', $$select count(*) from public.check_user_auth_status('nobody@a.test')$$),
  ('rpc', 'execute a trigger function', 'NNNNNNN', $$select count(*) from pg_proc p where p.oid = 'public.nv_handle_new_user'::regproc and has_function_privilege(p.oid, 'execute')$$);

create table nv_test.callers_order (pos int, name text);
insert into nv_test.callers_order values
  (1, 'owner'), (2, 'partner'), (3, 'member'), (4, 'viewer'), (5, 'custom'), (6, 'outsider'), (7, 'anon');

create table nv_test.cases as
select m.object, m.op, c.name as caller,
       case substr(m.expect, c.pos, 1) when 'Y' then 'allow' else 'deny' end as expected,
       m.stmt
from nv_test.matrix m
join nv_test.callers_order c on substr(m.expect, c.pos, 1) in ('Y', 'N')
order by m.object, m.op, c.pos;

select plan((select count(*)::int + 1 from nv_test.cases));

select is((select count(*)::int from nv_test.matrix where length(expect) <> 7), 0,
          'every matrix row names all seven callers');

select is(nv_test.attempt(caller, stmt), expected, caller || ' ' || object || ': ' || op)
from nv_test.cases
order by object, op, caller;

select * from finish();
rollback;
