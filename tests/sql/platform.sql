-- The local stand-in for the hosted platform: the services own their tables,
-- and the migrations' role (as the hosted `postgres`) may do there only what
-- the platform lets it: use the tables, create triggers, and manage policies
-- on the storage tables through the privilege extension.
begin;
create schema nv_test;
create extension if not exists pgtap with schema nv_test;
set local search_path = public, nv_test, extensions;

-- Runs a statement as the migrations' role in a subtransaction that is always undone.
create function nv_test.as_migrator(stmt text) returns text
language plpgsql as $$
begin
  begin
    execute 'set local role nv_migrator';
    execute stmt;
    raise exception 'undo' using errcode = 'NVT01';
  exception
    when sqlstate 'NVT01' then
      return 'allow';
    when insufficient_privilege then
      return 'deny';
    when others then
      return 'error ' || sqlstate || ': ' || sqlerrm;
  end;
end
$$;

create table nv_test.cases (n serial, stmt text, expected text, why text);
insert into nv_test.cases (stmt, expected, why) values
  ('drop trigger if exists nv_on_auth_user_created on auth.users', 'deny', 'drop the sign-up trigger on auth.users'),
  ('create or replace trigger nv_on_auth_user_created after insert or update of email_confirmed_at on auth.users
      for each row execute function public.nv_handle_new_user()', 'allow', 'replace the sign-up trigger'),
  ('alter table auth.users add column nv_x int', 'deny', 'change auth.users'),
  ('create policy nv_x on auth.users using (true)', 'deny', 'a policy on auth.users'),
  ('create policy nv_x on storage.objects for select to authenticated using (false)', 'allow', 'a policy on storage.objects'),
  ('alter policy "nv receipts read" on storage.objects using (false)', 'allow', 'change a receipts policy'),
  ('drop policy "nv receipts read" on storage.objects', 'allow', 'drop a receipts policy'),
  ('drop trigger nv_audit_receipt_replaced on storage.objects', 'deny', 'drop a trigger on storage.objects'),
  ('alter table storage.objects disable row level security', 'deny', 'switch off the storage rules'),
  ('alter table storage.objects add column nv_x int', 'deny', 'change storage.objects'),
  ('create index on storage.objects (owner)', 'deny', 'index storage.objects'),
  ('comment on table storage.objects is $$x$$', 'deny', 'comment on storage.objects'),
  ('grant select on storage.objects to public', 'deny', 'grant on storage.objects'),
  ('create or replace function storage.filename(name text) returns text language sql as $$select name$$', 'deny', 'replace a storage function'),
  ('create table storage.nv_x (id int)', 'deny', 'a table in the storage schema'),
  ('insert into storage.buckets (id, name) values ($$nv-x$$, $$nv-x$$)', 'allow', 'add a bucket'),
  ('create table public.nv_x (id int primary key, u uuid references auth.users (id))', 'allow', 'a table of its own referencing auth.users');

select plan((select count(*)::int from nv_test.cases) + 3);

select results_eq(
  $$select c.oid::regclass::text collate "C", pg_get_userbyid(c.relowner)::text collate "C" from pg_class c
    where c.oid in ('auth.users'::regclass, 'storage.objects'::regclass, 'storage.buckets'::regclass, 'public.expenses'::regclass)
    order by 1$$,
  $$values ('auth.users'::text collate "C", 'supabase_auth_admin'::text collate "C"), ('expenses', 'nv_migrator'),
           ('storage.buckets', 'supabase_storage_admin'), ('storage.objects', 'supabase_storage_admin')$$,
  'the services own their tables, the migrations'' role the schema''s');
select is((select rolsuper from pg_roles where rolname = 'nv_migrator'), false, 'the migrations'' role is no superuser');
select is((select count(*)::int from pg_trigger where tgrelid = 'auth.users'::regclass and tgname = 'nv_on_auth_user_created'),
          1, 'the sign-up trigger is in place');

select is(nv_test.as_migrator(stmt), expected, why) from nv_test.cases order by n;

select * from finish();
rollback;
