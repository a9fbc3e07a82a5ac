#!/usr/bin/env bash
# A PostgreSQL server for the benchmarks, durable as an office keeps it (fsync, full page writes
# and synchronous commits on), on a free loopback port.
#
#   durable_pg.sh start DIR   prints the libpq connection string (no dbname)
#   durable_pg.sh stop DIR
#
# KPL52_PG_OPTIONS adds settings of the server's ("-c autovacuum=off").
set -euo pipefail
pgbin=${KPL52_PG_BIN:-/usr/lib/postgresql/15/bin}
dir=$2
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
case $1 in
start)
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  as_pg "$pgbin/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >/dev/null
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    port=$((RANDOM % 30000 + 20000))
    if as_pg "$pgbin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
      -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories= -c max_connections=20 -c shared_buffers=256MB -c client_min_messages=warning ${KPL52_PG_OPTIONS:-}" \
      start >/dev/null 2>&1; then
      echo "host=127.0.0.1 port=$port user=postgres"
      exit 0
    fi
  done
  cat "$dir/server.log" >&2
  exit 1
  ;;
stop)
  as_pg "$pgbin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
