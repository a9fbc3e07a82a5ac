#!/bin/sh
# A throw-away PostgreSQL server for tests: a fresh cluster in a directory of its own, listening
# only on a loopback TCP port, trusting local connections, with durability switched off.
#
#   pg_server.sh start DIR [PID]
#                            initialises DIR/data, starts the server and prints its libpq
#                            connection string (also written to DIR/conninfo); with PID, the
#                            server is also stopped and DIR removed once that process is gone
#                            (a test program that crashed leaves no server behind)
#   pg_server.sh stop DIR    stops the server and removes what start put into DIR, and DIR
#                            itself when it is then empty
#   pg_server.sh crash DIR   restarts the server at once, as a crash would (immediate stop:
#                            what is not on disk is lost and recovered from the log), and
#                            returns once it takes sessions again
#
# With KPL52_PG_DURABLE=1, start keeps the server's durability as a real one has it (every
# write of the log reaches the disk): for tests of what survives a crash.
# As root the server runs as the user "postgres" (override with KPL52_PG_USER); as any other
# user it runs as that user. Binaries from KPL52_PG_BIN, else Debian's PostgreSQL 15.
set -eu

BIN=${KPL52_PG_BIN:-/usr/lib/postgresql/15/bin}
PGUSER_OS=${KPL52_PG_USER:-postgres}

usage() {
  echo "usage: $0 start DIR [PID] | crash DIR | stop DIR" >&2
  exit 2
}

[ $# -eq 2 ] || [ $# -eq 3 ] || usage
if [ "${KPL52_PG_DURABLE:-0}" = 1 ]; then
  durability=""
else
  durability="-c fsync=off -c full_page_writes=off -c synchronous_commit=off"
fi
cmd=$1
dir=$2
watch=${3:-}

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$PGUSER_OS" -- "$@"
  else
    "$@"
  fi
}

case "$cmd" in
start)
  if [ ! -x "$BIN/initdb" ]; then
    echo "pg_server: no PostgreSQL binaries in $BIN" >&2
    exit 1
  fi
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then
    if ! id -u "$PGUSER_OS" >/dev/null 2>&1; then
      echo "pg_server: running as root needs the user $PGUSER_OS" >&2
      exit 1
    fi
    chown "$PGUSER_OS" "$dir"
  fi
  as_server_user "$BIN/initdb" --no-sync -D "$dir/data" -A trust -U postgres -E UTF8 \
    --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
    cat "$dir/initdb.log" >&2
    exit 1
  }
  # A free port: try random ones until the server binds one.
  tries=0
  while :; do
    tries=$((tries + 1))
    port=$(( $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 30000 + 20000 ))
    if as_server_user "$BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
      -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories= $durability -c max_connections=100" \
      start >/dev/null 2>&1; then
      break
    fi
    if [ $tries -ge 10 ]; then
      echo "pg_server: the server did not start:" >&2
      cat "$dir/server.log" >&2 || true
      exit 1
    fi
  done
  conninfo="host=127.0.0.1 port=$port user=postgres dbname=postgres"
  echo "$conninfo" >"$dir/conninfo"
  if [ -n "$watch" ]; then
    self=$0
    (
      while kill -0 "$watch" 2>/dev/null; do sleep 1; done
      sh "$self" stop "$dir"
    ) </dev/null >/dev/null 2>&1 &
  fi
  echo "$conninfo"
  ;;
crash)
  as_server_user "$BIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -m immediate -w -t 60 \
    restart >/dev/null 2>&1
  ;;
stop)
  if [ -f "$dir/data/PG_VERSION" ]; then
    as_server_user "$BIN/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$dir/data"
  fi
  rm -f "$dir/conninfo" "$dir/initdb.log" "$dir/server.log"
  rmdir "$dir" 2>/dev/null || true
  ;;
*)
  usage
  ;;
esac
