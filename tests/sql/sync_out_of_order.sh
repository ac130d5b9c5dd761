#!/usr/bin/env bash
# The checkpoint rule against a commit out of order, with real sessions:
# transaction A starts and writes, B starts later, writes and commits, a client
# catches up, then A commits. A's row carries the earlier updated_at, so a
# client that resumed from the newest version it saw would never see it; the
# rule (resume from sync_clock's now minus max_transaction_seconds, read before
# the catch-up) finds it. Leaves nothing behind (its account and studio are
# removed at the end).
#   sync_out_of_order.sh   (NV_BACKEND_ENV names the backend env file)
set -euo pipefail
env_file="${NV_BACKEND_ENV:?NV_BACKEND_ENV names the backend env file}"
DB="$(sed -n 's/^DATABASE_URL=//p' "$env_file")"
[ -n "$DB" ] || { echo "no DATABASE_URL in $env_file" >&2; exit 1; }

user_id="$(cat /proc/sys/kernel/random/uuid)"
ws=""
psql_() { PGOPTIONS="-c client_min_messages=warning" psql -X -q -At --no-psqlrc -v ON_ERROR_STOP=1 -d "$DB" "$@"; }

cleanup() {
  psql_ -c "delete from public.workspaces where user_id = '$user_id';
            delete from auth.users where id = '$user_id';
            delete from public.deleted_rows where user_id = '$user_id' or workspace_id = '${ws:-$user_id}';" \
    >/dev/null 2>&1 || true
  [ -n "${A_PID:-}" ] && kill "$A_PID" 2>/dev/null || true
  [ -n "${B_PID:-}" ] && kill "$B_PID" 2>/dev/null || true
  [ -n "${pipes:-}" ] && rm -rf "$pipes"
}
trap cleanup EXIT

# A signed-in owner with a studio.
psql_ -c "insert into auth.users (id, aud, role, email, email_confirmed_at, raw_user_meta_data, created_at, updated_at)
          values ('$user_id', 'authenticated', 'authenticated', 'ooo-$user_id@a.test', now(),
                  '{\"studio_name\": \"Out of order\"}', now(), now())" >/dev/null
ws="$(psql_ -c "select id from public.workspaces where user_id = '$user_id'")"
[ -n "$ws" ] || { echo "the owner got no studio" >&2; exit 1; }

# Statements that a session runs as the owner, the way the REST server does.
as_owner="set local role authenticated; select set_config('request.jwt.claims', '{\"sub\": \"$user_id\", \"role\": \"authenticated\"}', true) is null;"

# Two long-lived sessions, each fed through a pair of pipes: send a script,
# read its output up to a marker.
pipes="$(mktemp -d)"
mkfifo "$pipes/a.in" "$pipes/a.out" "$pipes/b.in" "$pipes/b.out"
psql_ <"$pipes/a.in" >"$pipes/a.out" 2>&1 &
A_PID=$!
exec {A_IN}>"$pipes/a.in" {A_OUT}<"$pipes/a.out"
psql_ <"$pipes/b.in" >"$pipes/b.out" 2>&1 &
B_PID=$!
exec {B_IN}>"$pipes/b.in" {B_OUT}<"$pipes/b.out"
run_in() { # in_fd out_fd sql -> output lines before the marker
  local in="$1" out="$2" line result=""
  printf '%s\n\\echo __done__\n' "$3" >&"$in"
  while IFS= read -r -t 30 line <&"$out"; do
    [ "$line" = __done__ ] && { printf '%s' "$result"; return 0; }
    result+="${result:+$'\n'}$line"
  done
  echo "no answer from a session (last: $result)" >&2
  return 1
}

tests=0 failed=0
check() { # description expected actual
  tests=$((tests + 1))
  if [ "$2" = "$3" ]; then
    echo "ok $tests - $1"
  else
    failed=$((failed + 1))
    echo "not ok $tests - $1"
    echo "#   want: $2"
    echo "#   have: $3"
  fi
}

# A client's catch-up: the clock first, then the rows changed since a checkpoint.
clock() { psql_ -c "begin; $as_owner select public.sync_clock(); commit;" | tail -n +2; }
changed_since() { # checkpoint -> names of the studio's projects changed since then
  psql_ -c "begin; $as_owner
            select coalesce(string_agg(name, ',' order by updated_at, id), '') from public.projects
            where workspace_id = '$ws' and updated_at >= '$1'::timestamptz; commit;" | tail -n +2
}

a_started="$(run_in "$A_IN" "$A_OUT" "begin; $as_owner
  insert into public.projects (workspace_id, name) values ('$ws', 'A') returning now();" | tail -n 1)"
run_in "$B_IN" "$B_OUT" "begin; $as_owner
  insert into public.projects (workspace_id, name) values ('$ws', 'B'); commit;" >/dev/null

oldest="$(psql_ -c "select public.nv_oldest_open_transaction() <= '$a_started'::timestamptz")"
check "an open transaction is seen by the clock" "t" "$oldest"

first_clock="$(clock)"
first="$(changed_since '-infinity')"
check "the first catch-up sees B only: A has not committed" "B" "$first"
newest_seen="$(psql_ -c "select max(updated_at) from public.projects where workspace_id = '$ws' and name = 'B'")"
checkpoint="$(psql_ -c "select ('$first_clock'::jsonb ->> 'now')::timestamptz
                               - make_interval(secs => ('$first_clock'::jsonb ->> 'max_transaction_seconds')::int)")"

run_in "$A_IN" "$A_OUT" "commit;" >/dev/null

check "A's row is dated before B's, although it committed after" "t" \
  "$(psql_ -c "select (select updated_at from public.projects where workspace_id = '$ws' and name = 'A')
                     < (select updated_at from public.projects where workspace_id = '$ws' and name = 'B')")"
check "resuming from the newest version seen would skip A" "B" "$(changed_since "$newest_seen")"
check "resuming from the clock's now minus the bound finds A" "t" \
  "$(changed_since "$checkpoint" | tr ',' '\n' | grep -qx A && echo t || echo f)"

echo "1..$tests"
if [ "$failed" -ne 0 ]; then
  echo "$failed of $tests failed" >&2
  exit 1
fi
echo "sync_out_of_order: all $tests passed"
