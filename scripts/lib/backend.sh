# The local backend: a PostgreSQL cluster of this checkout's own, the schema
# from supabase/, and (when present) the HTTP server from scripts/lib/server.sh.
#   nv_backend start|stop|status|reset
# Sourced by scripts/dev with NV_ROOT set and the repository root as cwd.
# NV_LOCAL_DIR picks the instance folder, so several instances (development,
# tests) can run side by side, each on a free loopback port.

NV_PG_BIN="${NV_PG_BIN:-/usr/lib/postgresql/15/bin}"
NV_DB_NAME=nortavale
NV_DB_SUPERUSER=postgres

nv_backend_paths() {
  NV_LOCAL_DIR="${NV_LOCAL_DIR:-$NV_ROOT/.local}"
  mkdir -p "$NV_LOCAL_DIR"
  NV_LOCAL_DIR="$(cd "$NV_LOCAL_DIR" && pwd)"
  export NV_LOCAL_DIR
  NV_PG_DATA="$NV_LOCAL_DIR/pg/data"
  NV_PG_RUN="$NV_LOCAL_DIR/pg/run"
  # Unix socket paths are limited to about 100 bytes; a deep instance folder
  # keeps its sockets in a private folder under /tmp instead.
  if [ "${#NV_PG_RUN}" -gt 80 ]; then
    NV_PG_RUN="/tmp/nv-pg-$(printf '%s' "$NV_LOCAL_DIR" | sha256sum | cut -c1-16)"
  fi
  NV_PG_LOG="$NV_LOCAL_DIR/pg/log/postgres.log"
  NV_PG_PORT_FILE="$NV_LOCAL_DIR/pg/port"
  NV_SECRETS_FILE="$NV_LOCAL_DIR/secrets.env"
  NV_BACKEND_ENV_FILE="$NV_LOCAL_DIR/backend.env"
}

nv_backend_log() { echo "[backend] $*"; }
nv_backend_die() { echo "[backend] error: $*" >&2; return 1; }

# PostgreSQL refuses to run as root, so a root caller runs the cluster as the
# `postgres` account; anyone else runs it as themselves.
nv_pg_as() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# The postgres account must be able to walk down to the instance folder.
nv_pg_make_reachable() {
  [ "$(id -u)" = 0 ] || return 0
  local dir="$NV_LOCAL_DIR"
  while [ -n "$dir" ] && [ "$dir" != / ]; do
    if ! runuser -u postgres -- test -x "$dir"; then
      nv_backend_log "allowing the postgres account to traverse $dir (chmod o+x)"
      chmod o+x "$dir"
    fi
    dir="$(dirname "$dir")"
  done
}

nv_pg_running() {
  [ -f "$NV_PG_DATA/PG_VERSION" ] || return 1
  nv_pg_as "$NV_PG_BIN/pg_ctl" status -D "$NV_PG_DATA" >/dev/null 2>&1
}

nv_port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

nv_pick_port() {
  local port tries=0
  while [ $tries -lt 50 ]; do
    port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    if ! nv_port_in_use "$port"; then echo "$port"; return 0; fi
    tries=$((tries + 1))
  done
  return 1
}

nv_random_secret() { openssl rand -hex 24; }

# Secrets are made once per instance and kept beside the cluster (mode 0600).
nv_backend_secrets() {
  if [ ! -s "$NV_SECRETS_FILE" ]; then
    mkdir -p "$(dirname "$NV_SECRETS_FILE")"
    (
      umask 077
      {
        echo "NV_PG_PASSWORD=$(nv_random_secret)"
        echo "NV_AUTHENTICATOR_PASSWORD=$(nv_random_secret)"
        echo "NV_DEMO_PASSWORD=Demo-$(openssl rand -hex 6)"
      } >"$NV_SECRETS_FILE"
    )
  fi
  chmod 600 "$NV_SECRETS_FILE"
  # shellcheck disable=SC1090
  source "$NV_SECRETS_FILE"
}

nv_pg_init() {
  [ -f "$NV_PG_DATA/PG_VERSION" ] && return 0
  nv_backend_log "creating the cluster in $NV_PG_DATA"
  rm -rf "$NV_LOCAL_DIR/pg/data"
  mkdir -p "$NV_PG_DATA" "$NV_PG_RUN" "$(dirname "$NV_PG_LOG")"
  chmod 700 "$NV_PG_DATA" "$NV_PG_RUN"
  local pwfile="$NV_LOCAL_DIR/pg/.pwfile"
  (umask 077; printf '%s\n' "$NV_PG_PASSWORD" >"$pwfile")
  if [ "$(id -u)" = 0 ]; then
    chown -R postgres: "$NV_LOCAL_DIR/pg" "$NV_PG_RUN"
    nv_pg_make_reachable
  fi
  chmod o+x "$NV_LOCAL_DIR" "$NV_LOCAL_DIR/pg" 2>/dev/null || true
  if ! nv_pg_as "$NV_PG_BIN/initdb" -D "$NV_PG_DATA" -U "$NV_DB_SUPERUSER" --pwfile="$pwfile" \
      --auth-host=scram-sha-256 --auth-local=scram-sha-256 -E UTF8 --locale=C.UTF-8 -N \
      >"$NV_LOCAL_DIR/pg/initdb.log" 2>&1; then
    rm -f "$pwfile"
    cat "$NV_LOCAL_DIR/pg/initdb.log" >&2
    nv_backend_die "initdb failed"
    return 1
  fi
  rm -f "$pwfile"
  # A throw-away development cluster: durability is traded for speed.
  nv_pg_as tee -a "$NV_PG_DATA/postgresql.conf" >/dev/null <<EOF

# --- NortaVale local backend ---
listen_addresses = '127.0.0.1'
unix_socket_directories = '$NV_PG_RUN'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 100
shared_buffers = 64MB
log_min_messages = warning
log_min_error_statement = error
log_line_prefix = '%m [%p] %q%u@%d '
EOF
}

nv_pg_start() {
  local attempt port
  for attempt in 1 2 3 4 5; do
    port="$(nv_pick_port)" || { nv_backend_die "no free loopback port found"; return 1; }
    if nv_pg_as "$NV_PG_BIN/pg_ctl" -D "$NV_PG_DATA" -l "$NV_PG_LOG" -w -t 30 \
        -o "-p $port" start >/dev/null 8>&-; then
      echo "$port" >"$NV_PG_PORT_FILE"
      return 0
    fi
    # Another process may have taken the port between the check and the bind.
    if tail -n 20 "$NV_PG_LOG" 2>/dev/null | grep -q 'could not bind\|Address already in use'; then
      continue
    fi
    tail -n 20 "$NV_PG_LOG" >&2
    nv_backend_die "PostgreSQL did not start (log: $NV_PG_LOG)"
    return 1
  done
  nv_backend_die "PostgreSQL could not bind a free port"
}

nv_db_url() { # [database]
  local db="${1:-$NV_DB_NAME}" port
  port="$(cat "$NV_PG_PORT_FILE")"
  echo "postgresql://$NV_DB_SUPERUSER:$NV_PG_PASSWORD@127.0.0.1:$port/$db"
}

nv_psql() { # url args...
  local url="$1"; shift
  PGOPTIONS="-c client_min_messages=warning" PGCONNECT_TIMEOUT=10 "$NV_PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 --no-psqlrc -d "$url" "$@"
}

# Applies, in one transaction: the local stand-in for the hosted platform,
# the migrations, the local server's own tables, then the demo seed.
# The schema files in the order they are applied: the local stand-in for the
# hosted platform, the migrations, the local server's own tables, the seed.
nv_schema_files() {
  shopt -s nullglob
  printf '%s\n' supabase/local/0*.sql
  printf '%s\n' supabase/migrations/*.sql | sort
  printf '%s\n' supabase/local/[1-9]*.sql
  printf '%s\n' supabase/seed/*.sql | sort
  shopt -u nullglob
}

# Identifies what the database was built from, so a changed migration is
# noticed on the next start.
nv_schema_checksum() {
  local f
  nv_schema_files | while read -r f; do
    [ -n "$f" ] || continue
    echo "$f"
    cat "$f"
  done | sha256sum | cut -d' ' -f1
}

nv_schema_current() {
  [ -f "$NV_LOCAL_DIR/pg/schema.ok" ] || return 1
  [ "${NV_BACKEND_KEEP:-0}" = 1 ] && return 0
  [ "$(cat "$NV_LOCAL_DIR/pg/schema.ok")" = "$(nv_schema_checksum)" ]
}

# Applies every schema file in one transaction. The migrations run as
# `nv_migrator`, the stand-in for the hosted platform's `postgres` (no
# superuser, owner of neither auth.users nor storage.objects; see
# supabase/local/00_platform.sql), so a statement the platform refuses fails
# here first. The local files and the seed run as the cluster's superuser.
nv_db_apply() {
  local files=() f stage=before
  while read -r f; do
    [ -n "$f" ] || continue
    case "$f" in
      supabase/migrations/*)
        if [ "$stage" = before ]; then files+=(-c "set role nv_migrator"); stage=migrations; fi ;;
      *)
        if [ "$stage" = migrations ]; then files+=(-c "reset role"); stage=after; fi ;;
    esac
    files+=(-f "$f")
  done < <(nv_schema_files)
  if [ "$stage" = migrations ]; then files+=(-c "reset role"); fi
  nv_psql "$(nv_db_url)" --single-transaction \
    -v "demo_password=$NV_DEMO_PASSWORD" \
    -v "authenticator_password=$NV_AUTHENTICATOR_PASSWORD" \
    "${files[@]}" \
    -f <(echo "alter role authenticator with login password :'authenticator_password';") \
    >/dev/null
}

nv_db_create() {
  local exists
  exists="$(nv_psql "$(nv_db_url postgres)" -tA -c "select 1 from pg_database where datname = '$NV_DB_NAME'")"
  if [ "$exists" = 1 ] && nv_schema_current; then
    return 0
  fi
  if [ "$exists" = 1 ] && [ -f "$NV_LOCAL_DIR/pg/schema.ok" ]; then
    nv_backend_log "supabase/ changed since the database was built: recreating it" \
      "(NV_BACKEND_KEEP=1 keeps the old one)"
  fi
  rm -f "$NV_LOCAL_DIR/pg/schema.ok"
  nv_psql "$(nv_db_url postgres)" -c "drop database if exists $NV_DB_NAME with (force)" \
    -c "create database $NV_DB_NAME"
  nv_backend_log "applying supabase/local, supabase/migrations and supabase/seed"
  nv_db_apply || { nv_backend_die "applying the schema failed"; return 1; }
  nv_schema_checksum >"$NV_LOCAL_DIR/pg/schema.ok"
}

nv_backend_write_env() {
  local port auth_url
  port="$(cat "$NV_PG_PORT_FILE")"
  auth_url="postgresql://authenticator:$NV_AUTHENTICATOR_PASSWORD@127.0.0.1:$port/$NV_DB_NAME"
  (
    umask 077
    cat >"$NV_BACKEND_ENV_FILE" <<EOF
# Local backend instance in $NV_LOCAL_DIR (written by ./scripts/dev backend start).
DATABASE_URL=$(nv_db_url)
DB_AUTHENTICATOR_URL=$auth_url
DB_HOST=127.0.0.1
DB_PORT=$port
DB_NAME=$NV_DB_NAME
DEMO_EMAIL=demo@example.com
DEMO_PASSWORD=$NV_DEMO_PASSWORD
# The other demo accounts share the password.
DEMO_PARTNER_EMAIL=partner@example.com
DEMO_MEMBER_EMAIL=member@example.com
EOF
  )
  chmod 600 "$NV_BACKEND_ENV_FILE"
}

nv_backend_load_server() {
  if [ -f "$NV_ROOT/scripts/lib/server.sh" ]; then
    # shellcheck disable=SC1091
    source "$NV_ROOT/scripts/lib/server.sh"
  fi
}

nv_backend_start() {
  nv_backend_paths
  if nv_pg_running && [ -s "$NV_BACKEND_ENV_FILE" ]; then
    if nv_schema_current; then
      # The database runs; the server may have died or been built since.
      nv_backend_load_server
      if declare -F nv_server_running >/dev/null && ! nv_server_running; then
        nv_backend_secrets
        nv_backend_write_env
        nv_server_start 8>&- || { nv_backend_die "the local server did not start"; return 1; }
      fi
      nv_backend_log "already running"
      nv_backend_status
      return 0
    fi
    # Running on an outdated schema: rebuild it as a reset would.
    nv_backend_log "supabase/ changed since the database was built: recreating it" \
      "(NV_BACKEND_KEEP=1 keeps the old one)"
    nv_backend_reset
    return
  fi
  command -v openssl >/dev/null || { nv_backend_die "openssl is missing"; return 1; }
  [ -x "$NV_PG_BIN/initdb" ] || { nv_backend_die "PostgreSQL 15 is missing ($NV_PG_BIN)"; return 1; }
  nv_backend_secrets
  nv_pg_init || return 1
  if ! nv_pg_running; then
    nv_pg_start || return 1
  fi
  nv_db_create || return 1
  nv_backend_write_env
  nv_backend_log "PostgreSQL on 127.0.0.1:$(cat "$NV_PG_PORT_FILE"), database $NV_DB_NAME"
  nv_backend_load_server
  if declare -F nv_server_start >/dev/null; then
    nv_server_start 8>&- || { nv_backend_die "the local server did not start"; return 1; }
  fi
  nv_backend_log "environment in $NV_BACKEND_ENV_FILE"
}

nv_backend_stop() {
  nv_backend_paths
  nv_backend_load_server
  if declare -F nv_server_stop >/dev/null; then
    nv_server_stop || true
  fi
  if nv_pg_running; then
    nv_pg_as "$NV_PG_BIN/pg_ctl" -D "$NV_PG_DATA" -m fast -w stop >/dev/null
    nv_backend_log "PostgreSQL stopped"
  else
    nv_backend_log "PostgreSQL is not running"
  fi
}

nv_backend_status() {
  nv_backend_paths
  if nv_pg_running; then
    echo "postgres: running on 127.0.0.1:$(cat "$NV_PG_PORT_FILE" 2>/dev/null), data $NV_PG_DATA"
  else
    echo "postgres: stopped (instance $NV_LOCAL_DIR)"
  fi
  [ -s "$NV_BACKEND_ENV_FILE" ] && echo "env:      $NV_BACKEND_ENV_FILE"
  nv_backend_load_server
  if declare -F nv_server_status >/dev/null; then
    nv_server_status || true
  fi
  nv_pg_running
}

nv_backend_reset() {
  nv_backend_paths
  if ! nv_pg_running; then
    rm -f "$NV_LOCAL_DIR/pg/schema.ok"
    nv_backend_start
    return
  fi
  nv_backend_load_server
  if declare -F nv_server_stop >/dev/null; then
    nv_server_stop || true
  fi
  nv_backend_secrets
  rm -f "$NV_LOCAL_DIR/pg/schema.ok"
  nv_db_create || return 1
  nv_backend_write_env
  if declare -F nv_server_start >/dev/null; then
    nv_server_start 8>&- || { nv_backend_die "the local server did not start"; return 1; }
  fi
  nv_backend_log "database $NV_DB_NAME recreated"
}

# Installs the project's packages when PostgreSQL or one of its extensions is
# missing; a checkout that has them starts without asking apt.
nv_backend_install() {
  local ext=/usr/share/postgresql/15/extension
  if [ -x "$NV_PG_BIN/initdb" ] && [ -f "$ext/pgcrypto.control" ] && [ -f "$ext/pgtap.control" ] \
      && command -v openssl >/dev/null; then
    return 0
  fi
  nv_install_debian
}

# One command at a time per instance. The lock's descriptor is closed for the
# long-running children (PostgreSQL, the server) so they never hold it.
nv_backend_lock() {
  nv_backend_paths
  exec 8>"$NV_LOCAL_DIR/.lock"
  flock -w 120 8 || { nv_backend_die "another backend command holds $NV_LOCAL_DIR/.lock"; return 1; }
}

nv_backend() {
  local cmd="${1:-}"
  case "$cmd" in
    start | stop | reset) nv_backend_lock || return 1 ;;
  esac
  case "$cmd" in
    start) nv_backend_install && nv_backend_start ;;
    stop) nv_backend_stop ;;
    status) nv_backend_status ;;
    reset) nv_backend_install && nv_backend_reset ;;
    *) echo "usage: ./scripts/dev backend start|stop|status|reset" >&2; return 2 ;;
  esac
}
