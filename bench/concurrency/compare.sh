#!/usr/bin/env bash
# Two builds of kpl52 side by side, taking turns so that both see the same machine: each
# backend, each number of runs at once, REPEAT times A then B.
#
#   bench/concurrency/compare.sh BIN_A LABEL_A BIN_B LABEL_B [ORDERS] [REPEAT] [RUNS]
#
# The benchmark driver comes from KPL52_BENCH_DRIVER (default build-bench's); KPL52_BENCH_BACKENDS
# names the backends (default "sqlite postgres").
set -euo pipefail
cd "$(dirname "$0")/../.."
a=$(realpath "$1") la=$2 b=$(realpath "$3") lb=$4
orders=${5:-5000} repeat=${6:-3} runs=${7:-1,4}
driver=${KPL52_BENCH_DRIVER:-build-bench/bench/concurrency/kpl52_concurrency_bench}
work=${KPL52_BENCH_WORK:-/var/tmp/kpl52-bench}
mkdir -p "$work"
pgdir=$(mktemp -d "$work/pg-XXXXXX")
trap 'bench/concurrency/durable_pg.sh stop "$pgdir"' EXIT
pg=$(bench/concurrency/durable_pg.sh start "$pgdir")
first=1
for backend in ${KPL52_BENCH_BACKENDS:-sqlite postgres}; do
  for n in ${runs//,/ }; do
    for ((r = 1; r <= repeat; r++)); do
      for side in a b; do
        if [ $side = a ]; then bin=$a label=$la; else bin=$b label=$lb; fi
        "$driver" --kpl52 "$bin" --work "$work" --pg "$pg" --orders "$orders" --runs "$n" \
          --backends "$backend" --label "$label" | { if [ $first = 1 ]; then cat; else tail -n +2; fi; }
        first=0
      done
    done
  done
done
