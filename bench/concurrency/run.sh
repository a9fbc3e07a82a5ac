#!/usr/bin/env bash
# The order-processing benchmark of kpl52 on SQLite and PostgreSQL: N orders (default 10,000) by
# 1, 2 and 4 runs at once over disjoint slices, each database as a clerk's office keeps it
# (durable: SQLite on the work folder's disk, a PostgreSQL server of its own on loopback with
# fsync and synchronous commits on). Then the cost of the syncs to disk: the same runs with
# every sync left out, which bounds from above what syncing once before the preview (instead of
# at each order's commit) could gain.
#
#   bench/concurrency/run.sh [BUILD_DIR] [ORDERS]
#
# BUILD_DIR holds a built kpl52 and kpl52_concurrency_bench (default build-bench, configured and
# built here when missing). The work folder is KPL52_BENCH_WORK (default /var/tmp/kpl52-bench,
# on disk: /tmp may be memory).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-bench}
orders=${2:-10000}
work=${KPL52_BENCH_WORK:-/var/tmp/kpl52-bench}
if [ ! -x "$build/bench/concurrency/kpl52_concurrency_bench" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKPL52_TESTS=OFF >/dev/null
  cmake --build "$build" --target kpl52 kpl52_concurrency_bench kpl52_nosync_shim
fi
bin=$(realpath "$build/src/app/kpl52")
bench=$(realpath "$build/bench/concurrency/kpl52_concurrency_bench")
shim=$(realpath "$build/bench/concurrency/libkpl52_nosync_shim.so")
mkdir -p "$work"

# A durable PostgreSQL server of the benchmark's own.
pgbin=${KPL52_PG_BIN:-/usr/lib/postgresql/15/bin}
pgdir=$(mktemp -d "$work/pg-XXXXXX")
as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
[ "$(id -u)" -eq 0 ] && chown postgres "$pgdir"
stop_pg() {
  as_pg "$pgbin/pg_ctl" -D "$pgdir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$pgdir"
}
trap stop_pg EXIT
as_pg "$pgbin/initdb" -D "$pgdir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >/dev/null
for try in 1 2 3 4 5 6 7 8 9 10; do
  port=$((RANDOM % 30000 + 20000))
  if as_pg "$pgbin/pg_ctl" -D "$pgdir/data" -l "$pgdir/server.log" -w -t 30 \
    -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories= -c max_connections=20 -c shared_buffers=256MB" \
    start >/dev/null 2>&1; then
    break
  fi
  [ "$try" -eq 10 ] && { cat "$pgdir/server.log" >&2; exit 1; }
done
pg="host=127.0.0.1 port=$port user=postgres"

echo "== kpl52 run, $orders orders, durable databases; sqlite file in $work"
"$bench" --kpl52 "$bin" --work "$work" --pg "$pg" --orders "$orders" --runs 1,2,4 \
  --label "sync at each commit"
echo
echo "== the same without any sync to disk (what one sync before the preview could gain at most)"
"$bench" --kpl52 "$bin" --work "$work" --pg "$pg" --orders "$orders" --runs 1,2,4 \
  --backends sqlite --label "no sync (fsync skipped)" --child-env "LD_PRELOAD=$shim"
"$bench" --kpl52 "$bin" --work "$work" --pg "$pg" --orders "$orders" --runs 1,2,4 \
  --backends postgres --label "asynchronous commit" \
  --child-env "PGOPTIONS=-c synchronous_commit=off"
