#!/usr/bin/env bash
# The whole cheque run with posting over the order benchmark's books (orders_generate), on
# SQLite and on PostgreSQL, taken in turn: each round a fresh copy of the SQLite file and a fresh
# durable PostgreSQL server with the same books generated into it, then the SQLite run, then the
# PostgreSQL run. Prints each round, then the medians, the median of the PostgreSQL / SQLite
# ratios of the rounds, the slowest PostgreSQL run over the fastest, and where the time of the
# PostgreSQL runs went: the run's own processor time and the server's (its sessions').
#
#   bench/orders/pg_beside_sqlite.sh [BUILD_DIR] [ORDERS] [ROUNDS]
#
# BUILD_DIR (default build) holds a built kpl52 and orders_generate; KPL52_BENCH_BIN names another
# kpl52 to time (a build of another commit, for one before and after). KPL52_BENCH_PG_OPTIONS adds
# server settings ("-c autovacuum=off"). The work folder is KPL52_BENCH_WORK (default
# /var/tmp/kpl52-bench, on disk: /tmp may be memory).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
orders=${2:-10000}
rounds=${3:-3}
work=${KPL52_BENCH_WORK:-/var/tmp/kpl52-bench}/pg-beside-sqlite-$$
bin=$(realpath "${KPL52_BENCH_BIN:-$build/src/app/kpl52}")
generate=$(realpath "$build/bench/orders/orders_generate")
mkdir -p "$work"
pgdir=
cleanup() {
  [ -n "$pgdir" ] && bench/concurrency/durable_pg.sh stop "$pgdir"
  rm -rf "$work"
}
trap cleanup EXIT

"$generate" "$work/books.db" "$work/books.sel" "$orders" >/dev/null

# The processor seconds of a server's ended sessions (its postmaster's reaped children).
server_cpu() {
  local pid
  pid=$(head -n1 "$pgdir/data/postmaster.pid")
  awk -v tck="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); print ($14 + $15) / tck }' "/proc/$pid/stat"
}

# Runs kpl52 in $work/out; prints "wall cpu" in seconds.
timed_run() {
  rm -rf "$work/out"
  mkdir -p "$work/out"
  (cd "$work/out" && /usr/bin/time -f "%e %U %S" -o "$work/time" "$bin" run "$@" \
    --select "@$work/books.sel" --dest MetaFile --tmpfile EG --post --no-print \
    >"$work/run.log" 2>&1) || {
    echo "the run failed:" >&2
    cat "$work/run.log" >&2
    exit 1
  }
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time"
}

echo "$orders orders of orders_generate's books, $rounds rounds, each SQLite then PostgreSQL" \
  "${KPL52_BENCH_PG_OPTIONS:+(server: $KPL52_BENCH_PG_OPTIONS)}"
printf "%5s | %8s %8s | %8s %8s %8s | %6s\n" round "lite s" "cpu s" "pg s" "cpu s" "srv s" ratio
results=()
for ((r = 1; r <= rounds; r++)); do
  cp "$work/books.db" "$work/run.db"
  rm -f "$work/run.db-wal" "$work/run.db-shm"
  pgdir=$(mktemp -d "$work/pg-XXXXXX")
  KPL52_PG_OPTIONS=${KPL52_BENCH_PG_OPTIONS:-} bench/concurrency/durable_pg.sh start "$pgdir" \
    >"$pgdir.conninfo"
  server=$(cat "$pgdir.conninfo")
  psql -X -q "$server dbname=postgres" -c "CREATE DATABASE books ENCODING 'UTF8' TEMPLATE template0"
  "$generate" --pg "$server dbname=books" "$work/pg.sel" "$orders" >/dev/null
  read -r lite lite_cpu < <(timed_run --db "$work/run.db")
  before=$(server_cpu)
  read -r pg pg_cpu < <(timed_run --pg "$server dbname=books")
  sleep 1  # the server reaps the run's session
  srv=$(awk -v a="$before" -v b="$(server_cpu)" 'BEGIN { printf "%.2f", b - a }')
  bench/concurrency/durable_pg.sh stop "$pgdir"
  pgdir=
  ratio=$(awk -v a="$pg" -v b="$lite" 'BEGIN { printf "%.2f", a / b }')
  printf "%5d | %8.2f %8.2f | %8.2f %8.2f %8.2f | %5.2fx\n" "$r" "$lite" "$lite_cpu" "$pg" \
    "$pg_cpu" "$srv" "$ratio"
  results+=("$lite $pg $ratio $pg_cpu $srv")
done
printf "%s\n" "${results[@]}" | awk '
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { lite[NR] = $1; pg[NR] = $2; ratio[NR] = $3; cpu[NR] = $4; srv[NR] = $5
    if (NR == 1 || $2 < lo) lo = $2
    if (NR == 1 || $2 > hi) hi = $2 }
  END {
    printf "median: SQLite %.2f s, PostgreSQL %.2f s (run cpu %.2f s, server cpu %.2f s); " \
      "PostgreSQL / SQLite %.2fx; slowest / fastest PostgreSQL %.2fx\n", \
      median(lite, NR), median(pg, NR), median(cpu, NR), median(srv, NR), median(ratio, NR), hi / lo
  }'
