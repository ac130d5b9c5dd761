-- Procedures: result shapes, the account-enumeration rule, and the checks
-- on accepting and declining invitations.
begin;
\ir fixture.sql

-- An account whose address is not confirmed yet, with an invitation to A.
insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_user_meta_data)
values ('c0000000-0000-4000-8000-000000000002', 'unconfirmed@a.test', '$2a$10$x', null, '{}');
insert into nv_test.callers values ('unconfirmed', 'c0000000-0000-4000-8000-000000000002', 'unconfirmed@a.test', '{}');
with t as (
  insert into public.workspace_invitations (workspace_id, invited_by, email, role)
  select id, user_id, 'unconfirmed@a.test', 'viewer' from public.workspaces where studio_name = 'Studio A'
  returning id)
insert into nv_test.fx select 'I_U', id from t;
-- An invitation for an address that has no account yet.
insert into public.workspace_invitations (workspace_id, invited_by, email, role)
select id, user_id, 'fresh@a.test', 'member' from public.workspaces where studio_name = 'Studio A';
-- An account confirmed without a mail round trip (auto-confirmation), and one
-- whose address only looks like an invited one (Kelvin sign for the K), each
-- next to an invitation for the address they claim.
insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_app_meta_data, raw_user_meta_data)
values ('c0000000-0000-4000-8000-000000000003', 'claimed@a.test', '$2a$10$x', now(),
        '{"provider": "email", "email_verified": false}', '{}'),
       ('c0000000-0000-4000-8000-000000000004', U&'\212Aate@a.test', '$2a$10$x', now(), '{"provider": "email"}', '{}');
insert into nv_test.callers values
  ('unproven', 'c0000000-0000-4000-8000-000000000003', 'claimed@a.test', '{}'),
  ('lookalike', 'c0000000-0000-4000-8000-000000000004', U&'\212Aate@a.test', '{}');
with t as (
  insert into public.workspace_invitations (workspace_id, invited_by, email, role)
  select id, user_id, 'claimed@a.test', 'viewer' from public.workspaces where studio_name = 'Studio A'
  returning id)
insert into nv_test.fx select 'I_C', id from t;
with t as (
  insert into public.workspace_invitations (workspace_id, invited_by, email, role)
  select id, user_id, 'kate@a.test', 'viewer' from public.workspaces where studio_name = 'Studio A'
  returning id)
insert into nv_test.fx select 'I_K', id from t;

select plan(49);

-- Invitations need a proven address, compared by one rule.
select is(nv_test.run_as('unproven', $$select public.get_my_pending_invitations()$$),
          '[]', 'an address confirmed without a mail round trip sees no invitations');
select is(nv_test.run_as('unproven', $$select public.accept_workspace_invitation({I_C})$$),
          '{"error": "42501"}', 'nor accepts one');
select is(nv_test.run_as('unproven', $$select public.decline_workspace_invitation({I_C})$$),
          '{"error": "42501"}', 'nor declines one');
select is(nv_test.run_as('unproven', $$select to_jsonb(count(*)) from public.workspace_invitations where id = {I_C}$$),
          '0', 'nor reads it');
update auth.users set raw_app_meta_data = raw_app_meta_data - 'email_verified'
where id = 'c0000000-0000-4000-8000-000000000003';
select is(nv_test.run_as('unproven', $$select to_jsonb(jsonb_array_length(public.get_my_pending_invitations()))$$),
          '1', 'once a mailed code or link proved the address, the invitation is there');
select is(nv_test.run_as('lookalike', $$select public.get_my_pending_invitations()$$),
          '[]', 'a look-alike address (Kelvin sign) sees no invitation for the plain one');
select is(nv_test.run_as('lookalike', $$select public.accept_workspace_invitation({I_K})$$),
          '{"error": "42501"}', 'nor accepts it');
select is(nv_test.run_as('lookalike', $$select to_jsonb(count(*)) from public.workspace_invitations where id = {I_K}$$),
          '0', 'nor reads it');
select is(nv_test.run_as('anon', $$select public.check_user_auth_status('kate@a.test') -> 'exists'$$),
          'false', 'the look-alike account is not the invited address''s account');
select is(nv_test.run_as('member', format($$select to_jsonb(public.check_user_exists_by_email(%L))$$, U&'\0130nvitee@a.test')),
          'false', 'a dotted capital I does not fold to i');

-- check_user_auth_status: (caller, address, expected map)
create table nv_test.auth_status_cases (caller text, address text, expected jsonb, why text);
insert into nv_test.auth_status_cases values
  ('anon', 'invitee@a.test',
   '{"exists": true, "has_password": false, "is_invited": true, "studio_name": "Studio A"}',
   'invited account without password: the true answer'),
  ('anon', '  INVITEE@A.test ',
   '{"exists": true, "has_password": false, "is_invited": true, "studio_name": "Studio A"}',
   'the address is trimmed and compared without case'),
  ('anon', 'outsider@b.test',
   '{"exists": true, "has_password": true, "is_invited": true, "studio_name": "Studio A"}',
   'invited account with a password'),
  ('anon', 'fresh@a.test',
   '{"exists": false, "has_password": false, "is_invited": true, "studio_name": "Studio A"}',
   'invited address without an account'),
  ('anon', 'spare@a.test',
   '{"exists": false, "has_password": false, "is_invited": false}',
   'an existing account without invitation is not revealed to anonymous callers'),
  ('anon', 'nobody@a.test',
   '{"exists": false, "has_password": false, "is_invited": false}',
   'an unknown address gives the same all-false map'),
  ('member', 'spare@a.test',
   '{"exists": false, "has_password": false, "is_invited": false}',
   'nor to other signed-in users'),
  ('spare', 'Spare@A.test',
   '{"exists": true, "has_password": true, "is_invited": false}',
   'a signed-in caller gets the true answer for their own address'),
  ('anon', '',
   '{"exists": false, "has_password": false, "is_invited": false}',
   'an empty address');

select is(nv_test.run_as(caller, format('select public.check_user_auth_status(%L)', address)),
          expected, 'check_user_auth_status: ' || why)
from nv_test.auth_status_cases order by why;

-- check_user_exists_by_email
select is(nv_test.run_as('anon', $$select to_jsonb(public.check_user_exists_by_email('spare@a.test'))$$),
          '{"error": "42501"}', 'check_user_exists_by_email refuses anonymous callers');
select is(nv_test.run_as('member', $$select to_jsonb(public.check_user_exists_by_email(' SPARE@a.test '))$$),
          'true', 'check_user_exists_by_email finds an account by trimmed address in any case');
select is(nv_test.run_as('member', $$select to_jsonb(public.check_user_exists_by_email('nobody@a.test'))$$),
          'false', 'check_user_exists_by_email answers false for an unknown address');

-- get_workspace_members_with_emails
create table nv_test.members_result as
select nv_test.run_as('member',
  $$select jsonb_agg(to_jsonb(r)) from public.get_workspace_members_with_emails({A}) r$$) as rows;
select is(jsonb_array_length(rows), 6, 'members of A: every membership row') from nv_test.members_result;
select ok((select bool_and(r ?& array['id', 'workspace_id', 'user_id', 'role', 'permissions',
                                     'created_at', 'user_email', 'display_name'])
           from nv_test.members_result, jsonb_array_elements(rows) r),
          'member rows carry the membership columns plus user_email and display_name');
select set_eq(
  $$select r ->> 'user_email' as email, r ->> 'role' as role, r ->> 'display_name' as name
    from nv_test.members_result, jsonb_array_elements(rows) r$$,
  $$values ('owner@a.test', 'owner', 'Olcay Owner'), ('partner@a.test', 'partner', 'Pia Partner'),
           ('member@a.test', 'member', 'Mia Member'), ('viewer@a.test', 'viewer', null),
           ('custom@a.test', 'member', null), ('spare@a.test', 'member', null)$$,
  'e-mails from the accounts, names from display_name, else full_name');
select is(nv_test.run_as('outsider', $$select jsonb_agg(to_jsonb(r)) from public.get_workspace_members_with_emails({A}) r$$),
          '{"error": "42501"}', 'members of another studio are refused');

-- check_workspace_invitation_eligibility, as a member holding manage_team
create table nv_test.eligibility_cases (address text, expected jsonb);
insert into nv_test.eligibility_cases values
  ('custom@a.test', '{"eligible": false, "reason": "self_invite", "message": "Kendi e-posta adresinizi davet edemezsiniz."}'),
  ('invitee@a.test', '{"eligible": false, "reason": "already_invited", "message": "Bu kullanıcıya zaten bekleyen bir davet gönderilmiş."}'),
  (' Viewer@A.test', '{"eligible": false, "reason": "already_member", "message": "Bu kullanıcı zaten bu stüdyonun bir üyesidir."}'),
  ('new@a.test', '{"eligible": true, "reason": "ok", "message": "OK"}');
select is(nv_test.run_as('custom', format('select public.check_workspace_invitation_eligibility({A}, %L)', address)),
          expected, 'eligibility of ' || address)
from nv_test.eligibility_cases order by address;
select is(nv_test.run_as('member', $$select public.check_workspace_invitation_eligibility({A}, 'new@a.test')$$),
          '{"error": "42501"}', 'eligibility needs manage_team');

-- get_my_pending_invitations
select is(nv_test.run_as('invitee', $$select (public.get_my_pending_invitations() -> 0) - 'created_at' - 'permissions' - 'currency_code'$$),
          jsonb_build_object('invitation_id', (select id from nv_test.fx where name = 'I_A'),
                             'workspace_id', (select id from nv_test.fx where name = 'A'),
                             'studio_name', 'Studio A', 'invited_by_email', 'owner@a.test', 'role', 'member'),
          'a pending invitation carries the keys of UserPendingInvitation');
select is(nv_test.run_as('invitee', $$select to_jsonb(jsonb_array_length(public.get_my_pending_invitations()))$$),
          '1', 'only the caller''s own pending invitations are listed');
select is(nv_test.run_as('spare', $$select public.get_my_pending_invitations()$$),
          '[]', 'no invitations: an empty list, not null');
select is(nv_test.run_as('unconfirmed', $$select public.get_my_pending_invitations()$$),
          '[]', 'an unconfirmed address sees no invitations');

-- accept_workspace_invitation
select is(nv_test.run_as('unconfirmed', $$select public.accept_workspace_invitation({I_U})$$),
          '{"error": "42501"}', 'accepting needs a confirmed address');
select is(nv_test.run_as('invitee', $$select public.accept_workspace_invitation({I_A}) -> 'status'$$, true),
          '"accepted"', 'the invitee accepts');
select results_eq(
  $$select m.role, m.permissions from public.workspace_members m
    where m.workspace_id = (select id from nv_test.fx where name = 'A')
      and m.user_id = (select id from nv_test.callers where name = 'invitee')$$,
  $$values ('member', '{"create_project": true, "view_expenses": true}'::jsonb)$$,
  'the membership carries the invitation''s role and permissions');
select is((select status from public.workspace_invitations where id = (select id from nv_test.fx where name = 'I_A')),
          'accepted', 'the invitation is marked accepted');
select is(nv_test.run_as('invitee', $$select public.get_my_pending_invitations()$$),
          '[]', 'an accepted invitation is no longer pending');
select is(nv_test.run_as('invitee', $$select public.accept_workspace_invitation({I_A})$$),
          '{"error": "42501"}', 'an invitation is accepted only once');

-- Accepting never changes an existing membership: the owner stays owner.
with t as (
  insert into public.workspace_invitations (workspace_id, invited_by, email, role)
  select id, null, 'owner@a.test', 'viewer' from nv_test.fx where name = 'A'
  returning id)
insert into nv_test.fx select 'I_O', id from t;
select is(nv_test.run_as('owner', $$select public.accept_workspace_invitation({I_O}) -> 'status'$$, true),
          '"accepted"', 'the owner may accept an invitation to their own studio');
select is((select role from public.workspace_members
           where workspace_id = (select id from nv_test.fx where name = 'A')
             and user_id = (select id from nv_test.callers where name = 'owner')),
          'owner', 'and stays owner');

-- decline_workspace_invitation
select is(nv_test.run_as('member', $$select public.decline_workspace_invitation({I_X})$$),
          '{"error": "42501"}', 'nobody declines someone else''s invitation');
select is(nv_test.run_as('outsider', $$select public.decline_workspace_invitation({I_X}) -> 'status'$$, true),
          '"declined"', 'the addressee declines');
select is((select status from public.workspace_invitations where id = (select id from nv_test.fx where name = 'I_X')),
          'declined', 'the invitation is marked declined');
select is((select count(*)::int from public.workspace_members
           where workspace_id = (select id from nv_test.fx where name = 'A')
             and user_id = (select id from nv_test.callers where name = 'outsider')),
          0, 'declining creates no membership');
select is(nv_test.run_as('outsider', $$select public.accept_workspace_invitation({I_X})$$),
          '{"error": "42501"}', 'a declined invitation cannot be accepted afterwards');
select is(nv_test.run_as('anon', $$select public.check_user_auth_status('outsider@b.test')$$),
          '{"exists": false, "has_password": false, "is_invited": false}',
          'without a pending invitation the address is no longer revealed');

select * from finish();
rollback;
