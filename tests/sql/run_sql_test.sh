#!/usr/bin/env bash
# Runs one pgTAP file against the test backend and fails unless every
# planned test passed. The file wraps itself in a transaction that rolls back.
#   run_sql_test.sh <file.sql>
set -euo pipefail
file="$1"
env_file="${NV_BACKEND_ENV:?NV_BACKEND_ENV names the backend env file}"
DATABASE_URL="$(sed -n 's/^DATABASE_URL=//p' "$env_file")"
[ -n "$DATABASE_URL" ] || { echo "no DATABASE_URL in $env_file" >&2; exit 1; }

out="$(PGOPTIONS="-c client_min_messages=warning" psql -X -q -At -v ON_ERROR_STOP=1 --no-psqlrc \
        -d "$DATABASE_URL" -f "$file" 2>&1)" || { echo "$out"; echo "psql failed on $file" >&2; exit 1; }
echo "$out"

plan="$(printf '%s\n' "$out" | sed -n 's/^1\.\.\([0-9][0-9]*\)$/\1/p' | head -n1)"
passed="$(printf '%s\n' "$out" | grep -c '^ok ' || true)"
failed="$(printf '%s\n' "$out" | grep -c '^not ok ' || true)"
if [ -z "$plan" ] || [ "$plan" -eq 0 ]; then
  echo "no test plan in the output of $file" >&2; exit 1
fi
if [ "$failed" -ne 0 ] || [ "$passed" -ne "$plan" ]; then
  echo "$file: $failed failed, $passed of $plan passed" >&2; exit 1
fi
echo "$file: all $plan passed"
