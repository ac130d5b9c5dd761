# Benchmarks: ./scripts/dev bench server|client|dashboard
# Sourced by scripts/dev after the build, with NV_ROOT and NV_BUILD_DIR set.
#
# server: a private backend instance under $NV_BUILD_DIR/bench-backend, a
# studio with 50 matching expenses, then
#   - REST select of 50 rows with a filter, 1 and 16 keep-alive connections
#     (build/tests/bench/nv-rest-load, closed loop, NV_BENCH_SECONDS each);
#   - change latency from a committed insert to the event at each subscriber,
#     1 and 50 subscribers (tests/bench/js/server_latency.mjs);
#   - then the studio grown by NV_BENCH_BIG_ROWS expenses and a read of all of
#     them, one connection (the time until the whole answer has arrived).
# Prints the figures as JSON lines and a Markdown table for docs/benchmarks.md.

nv_bench_server() {
  local dir="$NV_BUILD_DIR/bench-backend" seconds="${NV_BENCH_SECONDS:-10}" events="${NV_BENCH_EVENTS:-200}"
  local big="${NV_BENCH_BIG_ROWS:-10000}"
  local load="$NV_BUILD_DIR/tests/bench/nv-rest-load" conf="$NV_ROOT/tests/conformance" js="$NV_ROOT/tests/bench/js"
  [ -x "$load" ] || { echo "[bench] $load is missing" >&2; return 1; }
  [ -d "$conf/node_modules" ] || { echo "[bench] npm packages missing in $conf" >&2; return 1; }
  NV_MAX_ROWS="$((big + 1000))" NV_LOCAL_DIR="$dir" NV_BUILD_DIR="$NV_BUILD_DIR" \
    "$NV_ROOT/scripts/dev" backend start >/dev/null || return 1
  local status=0 seed path token url port results=()
  (
    set -e
    export NV_BACKEND_ENV="$dir/backend.env"
    seed="$(node "$js/server_seed.mjs")"
    path="$(printf '%s' "$seed" | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["path"])')"
    token="$(printf '%s' "$seed" | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')"
    url="$(grep -m1 '^SUPABASE_URL=' "$NV_BACKEND_ENV" | cut -d= -f2)"
    port="${url##*:}"
    export NV_BENCH_APIKEY="$(grep -m1 '^SUPABASE_ANON_KEY=' "$NV_BACKEND_ENV" | cut -d= -f2)"
    export NV_BENCH_TOKEN="$token"
    # warm-up: every worker prepares its statements
    "$load" 127.0.0.1 "$port" "$path" 2 16 >/dev/null
    r1="$("$load" 127.0.0.1 "$port" "$path" "$seconds" 1)"
    r16="$("$load" 127.0.0.1 "$port" "$path" "$seconds" 16)"
    l1="$(node "$js/server_latency.mjs" 1 "$events")"
    l50="$(node "$js/server_latency.mjs" 50 "$events")"
    # The large read: the same studio with $big expenses more, all of them read at once.
    workspace="$(printf '%s' "$seed" | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["workspaceId"])')"
    db_url="$(grep -m1 '^DATABASE_URL=' "$NV_BACKEND_ENV" | cut -d= -f2-)"
    psql "$db_url" -q -v ON_ERROR_STOP=1 -v workspace="$workspace" -v rows="$big" -f "$NV_ROOT/tests/bench/seed_expenses.sql"
    bigpath="/rest/v1/expenses?select=*&workspace_id=eq.$workspace"
    "$load" 127.0.0.1 "$port" "$bigpath" 1 1 >/dev/null
    rbig="$("$load" 127.0.0.1 "$port" "$bigpath" "$(((seconds + 1) / 2))" 1)"
    printf '%s\n' "$r1" "$r16" "$l1" "$l50" "$rbig"
    field() { printf '%s' "$1" | /usr/bin/python3 -c "import json,sys; print(json.load(sys.stdin)['$2'])"; }
    echo
    echo "| Measure | 1 | 16 / 50 |"
    echo "|---|---|---|"
    echo "| REST select of 50 rows, requests/s (1 and 16 connections) | $(field "$r1" rps) | $(field "$r16" rps) |"
    echo "| REST latency p50 / p99, ms | $(field "$r1" p50_ms) / $(field "$r1" p99_ms) | $(field "$r16" p50_ms) / $(field "$r16" p99_ms) |"
    echo "| Change latency p50 / p99, ms (1 and 50 subscribers) | $(field "$l1" p50_ms) / $(field "$l1" p99_ms) | $(field "$l50" p50_ms) / $(field "$l50" p99_ms) |"
    echo "| REST select of $((big + 60)) rows, whole answer p50 / p99, ms (1 connection) | $(field "$rbig" p50_ms) / $(field "$rbig" p99_ms) | |"
  ) || status=$?
  NV_LOCAL_DIR="$dir" "$NV_ROOT/scripts/dev" backend stop >/dev/null || true
  return $status
}

nv_bench() {
  case "${1:-}" in
    server) nv_bench_server ;;
    client)
      if [ -f "$NV_ROOT/scripts/lib/bench_client.sh" ]; then
        # shellcheck disable=SC1091
        source "$NV_ROOT/scripts/lib/bench_client.sh"
        nv_bench_client
      else
        echo "client benchmarks: not yet"
      fi
      ;;
    dashboard)
      # shellcheck disable=SC1091
      source "$NV_ROOT/scripts/lib/bench_dashboard.sh"
      nv_bench_dashboard
      ;;
    *) echo "usage: ./scripts/dev bench server|client|dashboard" >&2; return 2 ;;
  esac
}
