#!/usr/bin/env bash
# The order-processing benchmark of kpl52 on SQLite and PostgreSQL: N orders (default 10,000) by
# 1, 2 and 4 runs at once over disjoint slices, each database as a clerk's office keeps it
# (durable: SQLite on the work folder's disk, a PostgreSQL server of its own on loopback with
# fsync and synchronous commits on). Then the same SQLite runs with every sync to disk left out:
# what fewer syncs could gain at most; and on PostgreSQL the ceilings of four runs at once: with a
# bank account and a numbering row each (no counter shared), and each on a server of its own
# (nothing shared but the machine). compare.sh sets two builds side by side.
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
pgdirs=()
trap 'for d in "${pgdirs[@]}"; do bench/concurrency/durable_pg.sh stop "$d"; done' EXIT
pgdir=$(mktemp -d "$work/pg-XXXXXX")
pgdirs+=("$pgdir")
pg=$(bench/concurrency/durable_pg.sh start "$pgdir")

echo "== kpl52 run, $orders orders, durable databases; sqlite file in $work"
"$bench" --kpl52 "$bin" --work "$work" --pg "$pg" --orders "$orders" --runs 1,2,4 --label "as built"
echo
echo "== SQLite with every sync to disk skipped: the most that fewer syncs could gain"
"$bench" --kpl52 "$bin" --work "$work" --pg "$pg" --orders "$orders" --runs 1,2,4 \
  --backends sqlite --label "no sync (fsync skipped)" --child-env "LD_PRELOAD=$shim"
echo
echo "== PostgreSQL, four runs with counters of their own, then on four servers of their own"
"$bench" --kpl52 "$bin" --work "$work" --pg "$pg" --orders "$orders" --runs 1,4 \
  --backends postgres --label "own counters" --own-counters
servers=(--pg "$pg")
for _ in 2 3 4; do
  d=$(mktemp -d "$work/pg-XXXXXX")
  pgdirs+=("$d")
  servers+=(--pg "$(bench/concurrency/durable_pg.sh start "$d")")
done
"$bench" --kpl52 "$bin" --work "$work" "${servers[@]}" --orders "$orders" --runs 4 \
  --backends postgres --label "four servers"
