# The local HTTP server (server/, nv-server) and the mail catcher beside it.
# Sourced by scripts/lib/backend.sh, which calls nv_server_start after the
# database is up (backend.env already holds DATABASE_URL and
# DB_AUTHENTICATOR_URL) and nv_server_stop before it stops the database.
# Everything lives in $NV_LOCAL_DIR: secrets (generated once, mode 0600),
# pid files, logs, the catcher's certificate, and the stored objects.

nv_server_log() { echo "[server] $*"; }

nv_server_bin() { echo "${NV_BUILD_DIR:-$NV_ROOT/build}/server/nv-server"; }

nv_server_free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

nv_b64url() { openssl base64 -A | tr '+/' '-_' | tr -d '='; }

# nv_server_jwt SECRET PAYLOAD_JSON -> HS256 token
nv_server_jwt() {
  local secret="$1" payload="$2" head body sig
  head="$(printf '%s' '{"alg":"HS256","typ":"JWT"}' | nv_b64url)"
  body="$(printf '%s' "$payload" | nv_b64url)"
  sig="$(printf '%s' "$head.$body" | openssl dgst -sha256 -hmac "$secret" -binary | nv_b64url)"
  echo "$head.$body.$sig"
}

# postgresql://u:p@127.0.0.1:PORT/db -> postgresql://u:p@/db?host=SOCKETDIR&port=PORT
nv_server_socket_url() {
  echo "$1" | sed -E "s#@127\.0\.0\.1:([0-9]+)/([A-Za-z0-9_]+)\$#@/\2?host=$2\&port=\1#"
}

nv_server_secrets() {
  local file="$NV_LOCAL_DIR/server-secrets.env"
  if [ ! -s "$file" ]; then
    local secret now exp
    secret="$(openssl rand -hex 32)"
    now="$(date +%s)"
    exp=$((now + 10 * 365 * 24 * 3600))
    (
      umask 077
      {
        echo "JWT_SECRET=$secret"
        echo "ANON_KEY=$(nv_server_jwt "$secret" "{\"iss\":\"nortavale-local\",\"role\":\"anon\",\"iat\":$now,\"exp\":$exp}")"
        echo "SERVICE_ROLE_KEY=$(nv_server_jwt "$secret" "{\"iss\":\"nortavale-local\",\"role\":\"service_role\",\"iat\":$now,\"exp\":$exp}")"
        echo "MAIL_USER=catcher-$(openssl rand -hex 4)"
        echo "MAIL_PASS=$(openssl rand -hex 16)"
      } >"$file"
    )
  fi
  chmod 600 "$file"
  # shellcheck disable=SC1090
  source "$file"
}

nv_server_pid_alive() { # pidfile
  [ -f "$1" ] && kill -0 "$(cat "$1")" 2>/dev/null
}

nv_server_wait_http() { # url seconds
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys, time, urllib.request
url, deadline = sys.argv[1], time.time() + float(sys.argv[2])
while time.time() < deadline:
    try:
        with urllib.request.urlopen(url, timeout=1) as r:
            if r.status == 200:
                sys.exit(0)
    except Exception:
        pass
    time.sleep(0.1)
sys.exit(1)
PY
}

nv_server_start_mail() {
  local dir="$NV_LOCAL_DIR/mail"
  mkdir -p "$dir"
  if [ ! -s "$dir/cert.pem" ] || [ ! -s "$dir/key.pem" ]; then
    /usr/bin/python3 "$NV_ROOT/server/mailcatcher/mailcatcher.py" --make-cert --cert "$dir/cert.pem" --key "$dir/key.pem" \
      || { echo "[server] error: cannot make the mail catcher's certificate" >&2; return 1; }
  fi
  NV_MAIL_SMTP_PORT="$(nv_server_free_port)"
  NV_MAIL_SMTPS_PORT="$(nv_server_free_port)"
  NV_MAIL_API_PORT="$(nv_server_free_port)"
  MAILCATCHER_PASS="$MAIL_PASS" nohup /usr/bin/python3 "$NV_ROOT/server/mailcatcher/mailcatcher.py" \
    --host 127.0.0.1 --smtp-port "$NV_MAIL_SMTP_PORT" --smtps-port "$NV_MAIL_SMTPS_PORT" \
    --api-port "$NV_MAIL_API_PORT" --cert "$dir/cert.pem" --key "$dir/key.pem" --user "$MAIL_USER" \
    >>"$NV_LOCAL_DIR/mailcatcher.log" 2>&1 </dev/null &
  echo $! >"$NV_LOCAL_DIR/mailcatcher.pid"
  if ! nv_server_wait_http "http://127.0.0.1:$NV_MAIL_API_PORT/health" 20; then
    tail -n 20 "$NV_LOCAL_DIR/mailcatcher.log" >&2
    echo "[server] error: the mail catcher did not start" >&2
    return 1
  fi
}

nv_server_start() {
  local bin port conf
  bin="$(nv_server_bin)"
  if [ ! -x "$bin" ]; then
    echo "[server] error: $bin is missing; build first (./scripts/dev build)" >&2
    return 1
  fi
  nv_server_stop >/dev/null 2>&1 || true
  # shellcheck disable=SC1090
  source "$NV_LOCAL_DIR/backend.env"
  nv_server_secrets
  nv_server_start_mail || return 1
  port="$(nv_server_free_port)"
  mkdir -p "$NV_LOCAL_DIR/storage"
  # The server talks to PostgreSQL over its Unix socket when there is one:
  # cheaper than loopback TCP for the many short statements it sends.
  local db_url="$DATABASE_URL" auth_url="$DB_AUTHENTICATOR_URL" sock_dir="$NV_LOCAL_DIR/pg/run"
  if [ -n "${DB_PORT:-}" ] && [ -S "$sock_dir/.s.PGSQL.$DB_PORT" ]; then
    db_url="$(nv_server_socket_url "$DATABASE_URL" "$sock_dir")"
    auth_url="$(nv_server_socket_url "$DB_AUTHENTICATOR_URL" "$sock_dir")"
  fi
  conf="$NV_LOCAL_DIR/server.conf"
  (
    umask 077
    cat >"$conf" <<EOF
# nv-server settings for this instance (written by scripts/lib/server.sh).
NV_SERVER_HOST=127.0.0.1
NV_SERVER_PORT=$port
API_EXTERNAL_URL=http://127.0.0.1:$port
SITE_URL=http://127.0.0.1:$port
URI_ALLOW_LIST=nortavale://**,http://127.0.0.1:*/**,http://localhost:*/**
DATABASE_URL=$db_url
DB_AUTHENTICATOR_URL=$auth_url
JWT_SECRET=$JWT_SECRET
ANON_KEY=$ANON_KEY
SERVICE_ROLE_KEY=$SERVICE_ROLE_KEY
# A development or test instance: sign-ups confirm themselves and count as
# proven addresses. A studio's own server leaves both off (the default).
MAILER_AUTOCONFIRM=${NV_MAILER_AUTOCONFIRM:-true}
MAILER_AUTOCONFIRM_PROVES_EMAIL=${NV_MAILER_AUTOCONFIRM_PROVES_EMAIL:-true}
SMTP_HOST=127.0.0.1
SMTP_PORT=$NV_MAIL_SMTPS_PORT
SMTP_TLS=implicit
SMTP_CA_FILE=$NV_LOCAL_DIR/mail/cert.pem
SMTP_USER=$MAIL_USER
SMTP_PASS=$MAIL_PASS
SMTP_ADMIN_EMAIL=noreply@nortavale.local
STORAGE_DIR=$NV_LOCAL_DIR/storage
RATE_LIMIT_EMAIL_SECONDS=${NV_RATE_LIMIT_EMAIL_SECONDS:-60}
# Test suites and demo data sign up hundreds of accounts from 127.0.0.1 in an
# hour; a studio's own server keeps the default (30).
RATE_LIMIT_MAIL_SIGN_UP_PER_IP=${NV_RATE_LIMIT_MAIL_SIGN_UP_PER_IP:-100000}
# Several suites (and the soak test's clients, through database restarts) run
# at once from 127.0.0.1; a studio's own server keeps half the workers.
MAX_REQUESTS_PER_ADDRESS=${NV_MAX_REQUESTS_PER_ADDRESS:-16}
MAX_ROWS=${NV_MAX_ROWS:-1000}
MAX_RESPONSE_BYTES=${NV_MAX_RESPONSE_BYTES:-16777216}
NV_SERVER_LOG=$NV_LOCAL_DIR/server.log
EOF
  )
  nohup "$bin" --config "$conf" >>"$NV_LOCAL_DIR/server.err" 2>&1 </dev/null &
  echo $! >"$NV_LOCAL_DIR/server.pid"
  if ! nv_server_wait_http "http://127.0.0.1:$port/health" 30; then
    tail -n 20 "$NV_LOCAL_DIR/server.err" >&2
    echo "[server] error: nv-server did not become healthy" >&2
    return 1
  fi
  (
    umask 077
    cat >>"$NV_LOCAL_DIR/backend.env" <<EOF
SUPABASE_URL=http://127.0.0.1:$port
SUPABASE_ANON_KEY=$ANON_KEY
SUPABASE_SERVICE_ROLE_KEY=$SERVICE_ROLE_KEY
JWT_SECRET=$JWT_SECRET
MAIL_API_URL=http://127.0.0.1:$NV_MAIL_API_PORT
SMTP_HOST=127.0.0.1
SMTP_PORT=$NV_MAIL_SMTP_PORT
SMTP_TLS_PORT=$NV_MAIL_SMTPS_PORT
SMTP_USER=$MAIL_USER
SMTP_PASS=$MAIL_PASS
SMTP_CA_FILE=$NV_LOCAL_DIR/mail/cert.pem
SERVER_LOG=$NV_LOCAL_DIR/server.log
EOF
  )
  (
    umask 077
    printf 'SUPABASE_URL=http://127.0.0.1:%s\nSUPABASE_ANON_KEY=%s\n' "$port" "$ANON_KEY" >"$NV_LOCAL_DIR/app.env"
  )
  nv_server_log "nv-server on http://127.0.0.1:$port (log $NV_LOCAL_DIR/server.log), mail API http://127.0.0.1:$NV_MAIL_API_PORT"
}

nv_server_stop_pid() { # pidfile name
  local pidfile="$1" pid i
  [ -f "$pidfile" ] || return 0
  pid="$(cat "$pidfile")"
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
    nv_server_log "$2 stopped"
  fi
  rm -f "$pidfile"
}

nv_server_stop() {
  nv_server_stop_pid "$NV_LOCAL_DIR/server.pid" nv-server
  nv_server_stop_pid "$NV_LOCAL_DIR/mailcatcher.pid" "mail catcher"
}

nv_server_status() {
  if nv_server_pid_alive "$NV_LOCAL_DIR/server.pid"; then
    echo "server:   running (pid $(cat "$NV_LOCAL_DIR/server.pid")), $(grep -m1 '^SUPABASE_URL=' "$NV_LOCAL_DIR/backend.env" 2>/dev/null | cut -d= -f2)"
  else
    echo "server:   stopped"
  fi
  if nv_server_pid_alive "$NV_LOCAL_DIR/mailcatcher.pid"; then
    echo "mail:     running (pid $(cat "$NV_LOCAL_DIR/mailcatcher.pid")), $(grep -m1 '^MAIL_API_URL=' "$NV_LOCAL_DIR/backend.env" 2>/dev/null | cut -d= -f2)"
  else
    echo "mail:     stopped"
  fi
}

nv_server_running() {
  nv_server_pid_alive "$NV_LOCAL_DIR/server.pid" && nv_server_pid_alive "$NV_LOCAL_DIR/mailcatcher.pid"
}
