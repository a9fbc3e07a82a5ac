#!/usr/bin/env bash
# Installs, builds and runs the demo cheque run on SQLite. Output goes to ./demo-out/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKPL52_TESTS=OFF -DKPL52_BENCH=OFF >/dev/null
cmake --build build --target kpl52
mkdir -p demo-out
rm -f demo-out/demo.db demo-out/demo.db-wal demo-out/demo.db-shm
build/src/app/kpl52 demo --db demo-out/demo.db
# The demo company refuses some orders by design (their reasons are in the log below): the run
# then ends with status 1, which is what it is expected to do here.
status=0
build/src/app/kpl52 run --db demo-out/demo.db --select @demo-out/demo.sel --dest MetaFile \
  --tmpfile demo-out/EG --no-print --summary-json demo-out/summary.json || status=$?
if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then exit "$status"; fi
build/src/app/kpl52 log --db demo-out/demo.db
