# Overview benchmark: ./scripts/dev bench dashboard (hooked in by scripts/lib/bench.sh).
# Sourced by scripts/dev after the build, with NV_ROOT and NV_BUILD_DIR set.
#
# A private backend instance under $NV_BUILD_DIR/bench-dashboard-backend with the demo
# studio, a private X server (Xvfb) the programs draw on, then
#   - NV_BENCH_ROUNDS starts of the program with a stored session to the first frame and
#     to the filled overview, alternating with as many starts of a bare Qt Widgets
#     window, plus resident memory (build/tests/bench/nv_dashboard_startup_bench startup);
#   - NV_BENCH_EVENTS inserts by the demo partner, each timed to the owner's overview
#     drawn with it (… live);
#   - the start-up again with the demo studio grown by NV_BENCH_BIG_ROWS expenses (fewer
#     rounds; the expenses are removed afterwards);
#   - the in-process figures of nv_dashboard_bench (Google Benchmark, 5 repetitions).
# Prints the figures; docs/benchmarks.md is written by hand from them.

nv_bench_dashboard() {
  local dir="$NV_BUILD_DIR/bench-dashboard-backend"
  local bench="$NV_BUILD_DIR/tests/bench/nv_dashboard_startup_bench"
  local gbench="$NV_BUILD_DIR/tests/bench/nv_dashboard_bench"
  local rounds="${NV_BENCH_ROUNDS:-15}" big="${NV_BENCH_BIG_ROWS:-50000}" big_rounds="${NV_BENCH_BIG_ROUNDS:-3}"
  local events="${NV_BENCH_EVENTS:-200}"
  [ -x "$bench" ] || { echo "[bench] $bench is missing (NV_BUILD_BENCH off?)" >&2; return 1; }
  local cap=$((big + 5000))
  NV_MAX_ROWS="$cap" NV_MAX_RESPONSE_BYTES="$((cap * 1024 > 16777216 ? cap * 1024 : 16777216))" \
    NV_LOCAL_DIR="$dir" NV_BUILD_DIR="$NV_BUILD_DIR" \
    "$NV_ROOT/scripts/dev" backend start >/dev/null || return 1
  # A display of its own: the programs draw as on a desktop, through the xcb platform.
  local display=":$((90 + RANDOM % 100))" xvfb_pid="" status=0
  Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  sleep 1
  (
    set -euo pipefail
    export NV_BACKEND_ENV="$dir/backend.env" DISPLAY="$display" QT_QPA_PLATFORM=xcb
    echo "== start-up with the demo studio ($rounds rounds, Xvfb $display)"
    "$bench" startup "$rounds"
    # (the live run goes before the large studio: removing 50,000 rows keeps the change
    # feed busy for a while afterwards)
    echo "== insert by another client -> overview drawn ($events inserts)"
    "$bench" live "$events"
    echo "== start-up with $big expenses more ($big_rounds rounds)"
    "$bench" startup "$big_rounds" "$big"
    if [ -x "$gbench" ]; then
      echo "== in process, offscreen (nv_dashboard_bench)"
      QT_QPA_PLATFORM=offscreen "$gbench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
    fi
  ) || status=$?
  kill "$xvfb_pid" 2>/dev/null || true
  NV_LOCAL_DIR="$dir" "$NV_ROOT/scripts/dev" backend stop >/dev/null || true
  return $status
}
