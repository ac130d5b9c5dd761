# Client benchmark: ./scripts/dev bench client (hooked in by scripts/lib/bench.sh).
# Sourced by scripts/dev after the build, with NV_ROOT and NV_BUILD_DIR set.
#
# A private backend instance under $NV_BUILD_DIR/bench-client-backend, a fresh
# studio seeded with NV_BENCH_ROWS expenses, then side by side:
#   - load of the studio's expenses into records: our client
#     (build/tests/bench/nv_client_bench load) and the official JavaScript
#     client (tests/bench/js/load.mjs), NV_BENCH_ROUNDS rounds of
#     NV_BENCH_RUNS reads each, alternating which side goes first; our earlier
#     path (QJsonDocument + fromMap) once for the breakdown;
#   - the same request without parsing (the transfer both clients share);
#   - one change event applied to a held list of 50,000 rows;
#   - insert by one client -> another client's stream list, NV_BENCH_EVENTS;
#   - the studio grown to NV_BENCH_BIG_ROWS expenses and the load again
#     (NV_BENCH_BIG_RUNS reads per side and round).
# Prints the figures and rewrites the "Client" section of docs/benchmarks.md.

nv_bench_client() {
  local dir="$NV_BUILD_DIR/bench-client-backend"
  local bench="$NV_BUILD_DIR/tests/bench/nv_client_bench"
  local gbench="$NV_BUILD_DIR/tests/bench/nv_backend_stream_bench"
  local js="$NV_ROOT/tests/bench/js" conf="$NV_ROOT/tests/conformance"
  local rows="${NV_BENCH_ROWS:-10000}" rounds="${NV_BENCH_ROUNDS:-3}" runs="${NV_BENCH_RUNS:-10}"
  local events="${NV_BENCH_EVENTS:-200}"
  local big="${NV_BENCH_BIG_ROWS:-50000}" big_runs="${NV_BENCH_BIG_RUNS:-4}"
  [ -x "$bench" ] || { echo "[bench] $bench is missing (NV_BUILD_BENCH off?)" >&2; return 1; }
  [ -d "$conf/node_modules/@supabase/supabase-js" ] || { echo "[bench] npm packages missing in $conf" >&2; return 1; }
  # One read of all $rows expenses: the instance's row cap must not cut it.
  local cap=$((rows > big ? rows : big))
  # (and the answer's size cap must not refuse it: ~380 bytes a row)
  NV_MAX_ROWS="$((cap > 1000 ? cap : 1000))" NV_MAX_RESPONSE_BYTES="$((cap * 1024 > 16777216 ? cap * 1024 : 16777216))" \
    NV_LOCAL_DIR="$dir" NV_BUILD_DIR="$NV_BUILD_DIR" \
    "$NV_ROOT/scripts/dev" backend start >/dev/null || return 1
  local status=0 results="$dir/client-results.jsonl"
  : >"$results"
  (
    set -euo pipefail
    export NV_BACKEND_ENV="$dir/backend.env"
    json_field() { /usr/bin/python3 -c "import json,sys; print(json.load(sys.stdin)['$1'])"; }
    db_url="$(grep -m1 '^DATABASE_URL=' "$NV_BACKEND_ENV" | cut -d= -f2-)"

    echo "[bench] seeding a studio with $rows expenses" >&2
    seed="$(node "$js/seed_user.mjs")"
    NV_BENCH_EMAIL="$(printf '%s' "$seed" | json_field email)"
    NV_BENCH_PASSWORD="$(printf '%s' "$seed" | json_field password)"
    NV_BENCH_WORKSPACE="$(printf '%s' "$seed" | json_field workspaceId)"
    export NV_BENCH_EMAIL NV_BENCH_PASSWORD NV_BENCH_WORKSPACE
    psql "$db_url" -q -v ON_ERROR_STOP=1 -v workspace="$NV_BENCH_WORKSPACE" -v rows="$rows" \
      -f "$NV_ROOT/tests/bench/seed_expenses.sql"

    run_cpp() { "$bench" load "$runs" >>"$results"; }
    run_js() { node "$js/load.mjs" "$runs" >>"$results"; }
    for ((r = 1; r <= rounds; r++)); do
      echo "[bench] load round $r/$rounds" >&2
      if ((r % 2)); then run_cpp; run_js; else run_js; run_cpp; fi
    done
    echo "[bench] earlier path, transfer floor, change apply, change latency" >&2
    "$bench" load-qjson "$runs" >>"$results"
    "$bench" raw "$runs" >>"$results"
    "$bench" apply 3000 >>"$results"
    "$bench" latency "$events" >>"$results"
    if [ -x "$gbench" ]; then
      "$gbench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_format=json 2>/dev/null |
        /usr/bin/python3 -c 'import json,sys; d=json.load(sys.stdin); d["kind"]="gbench"; print(json.dumps(d))' >>"$results"
    fi
    if ((big > rows)); then
      echo "[bench] growing the studio to $big expenses" >&2
      psql "$db_url" -q -v ON_ERROR_STOP=1 -v workspace="$NV_BENCH_WORKSPACE" -v rows="$((big - rows))" \
        -f "$NV_ROOT/tests/bench/seed_expenses.sql"
      for ((r = 1; r <= 2; r++)); do
        echo "[bench] $big-row load round $r/2" >&2
        if ((r % 2)); then "$bench" load "$big_runs" >>"$results"; node "$js/load.mjs" "$big_runs" >>"$results"
        else node "$js/load.mjs" "$big_runs" >>"$results"; "$bench" load "$big_runs" >>"$results"; fi
      done
    fi
    # The studio (and its expenses and audit rows) goes; the instance stays small.
    printf '%s\n' "delete from public.workspaces where id = :'workspace'::uuid;" |
      psql "$db_url" -q -v ON_ERROR_STOP=1 -v workspace="$NV_BENCH_WORKSPACE" >/dev/null ||
      echo "[bench] could not remove the bench studio" >&2
    echo
    /usr/bin/python3 "$NV_ROOT/tests/bench/report_client.py" "$results" "$NV_ROOT/docs/benchmarks.md"
  ) || status=$?
  NV_LOCAL_DIR="$dir" "$NV_ROOT/scripts/dev" backend stop >/dev/null || true
  return $status
}
