-- The local server's own authentication state: sessions, refresh tokens
-- (stored as SHA-256 hashes, rotated, with their parent for reuse detection),
-- one-time e-mail codes and links (hashed), PKCE flow state, and the
-- per-address mail rate limit. Only the server's privileged connection uses
-- these tables; the API roles get no privileges on them.

create table if not exists auth.sessions (
  id uuid primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  aal text not null default 'aal1',
  not_after timestamptz
);
create index if not exists sessions_user_id_idx on auth.sessions (user_id);

create table if not exists auth.refresh_tokens (
  id bigserial primary key,
  token_hash text not null unique,
  parent_hash text,
  user_id uuid not null references auth.users (id) on delete cascade,
  session_id uuid not null references auth.sessions (id) on delete cascade,
  revoked boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists refresh_tokens_session_id_idx on auth.refresh_tokens (session_id);

-- One row per mailed code: the 6-digit code and the link token are both kept
-- only as hashes; a code dies after a few wrong guesses.
create table if not exists auth.one_time_tokens (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  token_type text not null check (token_type in ('signup', 'invite', 'magiclink', 'recovery')),
  code_hash text not null,
  link_hash text not null unique,
  redirect_to text,
  code_challenge text,
  code_challenge_method text,
  attempts int not null default 0,
  created_at timestamptz not null default now()
);
create index if not exists one_time_tokens_user_idx on auth.one_time_tokens (user_id, token_type);

create table if not exists auth.flow_state (
  auth_code_hash text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  code_challenge text not null,
  code_challenge_method text not null,
  authentication_method text not null,
  created_at timestamptz not null default now()
);

create table if not exists auth.mail_rate_limits (
  email text primary key,
  last_sent_at timestamptz not null
);

-- Sign-in attempts per address ("email:<address>") and per client address
-- ("ip:<address>", IPv6 by its /64 network) since first_at; sign-in refuses
-- beyond a limit. An attempt is counted before its password is checked and
-- given back when the password was right, so the count is of wrong passwords
-- and of checks still running. Kept here, not in a server's memory: several
-- servers on one database share the limits.
create table if not exists auth.sign_in_failures (
  key text primary key,
  failures int not null,
  first_at timestamptz not null
);

-- Takes one attempt: true, counted under both keys, when both counts are below
-- their limits; false, nothing counted, when either is full. Both rows are
-- locked in key order before they are read, so concurrent attempts queue on
-- them and each sees the ones before it: no more passwords are checked than
-- the limits allow, however many arrive at once.
create or replace function auth.nv_take_sign_in_attempt(email_key text, email_limit int, client_key text,
                                                        client_limit int, window_seconds int)
returns boolean
language plpgsql
set search_path = pg_catalog
as $$
declare
  keys text[] := array[email_key, client_key];
begin
  insert into auth.sign_in_failures (key, failures, first_at)
    select k, 0, now() from unnest(keys) k order by k
    on conflict (key) do nothing;
  perform 1 from auth.sign_in_failures f where f.key = any(keys) order by f.key for update;
  update auth.sign_in_failures f set failures = 0, first_at = now()
   where f.key = any(keys) and f.first_at <= now() - make_interval(secs => window_seconds);
  if exists (select 1 from auth.sign_in_failures f
              where (f.key = email_key and f.failures >= email_limit)
                 or (f.key = client_key and f.failures >= client_limit)) then
    return false;
  end if;
  update auth.sign_in_failures f set failures = f.failures + 1 where f.key = any(keys);
  return true;
end
$$;

-- A right password gives its attempt back (rows locked in the same order).
create or replace function auth.nv_return_sign_in_attempt(email_key text, client_key text)
returns void
language plpgsql
set search_path = pg_catalog
as $$
begin
  perform 1 from auth.sign_in_failures f where f.key in (email_key, client_key) order by f.key for update;
  update auth.sign_in_failures f set failures = greatest(f.failures - 1, 0) where f.key in (email_key, client_key);
end
$$;

revoke all on function auth.nv_take_sign_in_attempt(text, int, text, int, int),
  auth.nv_return_sign_in_attempt(text, text) from public;

revoke all on auth.sessions, auth.refresh_tokens, auth.one_time_tokens, auth.flow_state, auth.mail_rate_limits,
  auth.sign_in_failures
  from anon, authenticated, service_role;

-- The user as the auth interface returns it.
create or replace function auth.nv_user_json(u auth.users) returns jsonb
language sql stable
as $$
  select jsonb_build_object(
    'id', u.id,
    'aud', coalesce(u.aud, 'authenticated'),
    'role', coalesce(u.role, 'authenticated'),
    'email', u.email,
    'email_confirmed_at', u.email_confirmed_at,
    'phone', coalesce(u.phone, ''),
    'confirmation_sent_at', u.confirmation_sent_at,
    'confirmed_at', u.confirmed_at,
    'recovery_sent_at', u.recovery_sent_at,
    'invited_at', u.invited_at,
    'last_sign_in_at', u.last_sign_in_at,
    'app_metadata', coalesce(u.raw_app_meta_data, '{}'::jsonb),
    'user_metadata', coalesce(u.raw_user_meta_data, '{}'::jsonb),
    'identities', jsonb_build_array(jsonb_build_object(
      'identity_id', u.id,
      'id', u.id,
      'user_id', u.id,
      'identity_data', jsonb_build_object('email', u.email, 'email_verified', u.email_confirmed_at is not null,
                                          'phone_verified', false, 'sub', u.id::text),
      'provider', 'email',
      'last_sign_in_at', u.last_sign_in_at,
      'created_at', u.created_at,
      'updated_at', u.updated_at,
      'email', u.email)),
    'created_at', u.created_at,
    'updated_at', u.updated_at,
    'is_anonymous', coalesce(u.is_anonymous, false))
$$;
