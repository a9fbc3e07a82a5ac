#!/usr/bin/env bash
# Installs, checks the formatting and the static checks, builds with every warning an error and
# runs every test: once as built, once under AddressSanitizer and UndefinedBehaviorSanitizer;
# the tests that run threads (the preview's drawing thread inside kpl52, several runs at once)
# once more under ThreadSanitizer. A PostgreSQL server for the tests is started on loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
jobs=$(nproc)
# The desk's browser tests drive chromium through playwright-core; no browser is downloaded.
(cd tests/desk && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
# One PostgreSQL server on loopback for every test that runs on PostgreSQL; none may skip.
export KPL52_PG_REQUIRED=1
# Every independent reader of the outputs must be there; none may skip either.
export KPL52_TOOLS_REQUIRED=1
pgdir=$(mktemp -d /tmp/kpl52-ci-pg-XXXXXX)
trap 'sh tests/support/pg_server.sh stop "$pgdir" >/dev/null 2>&1 || true' EXIT
sh tests/support/pg_server.sh start "$pgdir" >/dev/null
KPL52_PG_CONNINFO=$(cat "$pgdir/conninfo")
export KPL52_PG_CONNINFO
# The repository's formatting, on every C and C++ file.
git ls-files -z '*.cc' '*.h' '*.c' | xargs -0 clang-format --dry-run --Werror
# The shell scripts of the build, the demo and the benchmarks: no warning of shellcheck's.
find scripts bench -name '*.sh' -print0 | xargs -0 shellcheck -S warning
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKPL52_WERROR=ON >/dev/null
# No include of the product's sources that nothing uses.
scripts/check-includes.sh build-test
# The static checks of .clang-tidy, on the sources of the product.
run-clang-tidy -p build-test -j "$jobs" -quiet "$PWD/src/" >build-test/clang-tidy.log 2>&1 ||
  { sed 's/\x1b\[[0-9;]*m//g' build-test/clang-tidy.log | grep -A3 -E 'warning:|error:'; exit 1; }
cmake --build build-test -j "$jobs"
(cd build-test && ctest --output-on-failure -j "$jobs")
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKPL52_SANITIZE=ON -DKPL52_BENCH=OFF \
  -DKPL52_WERROR=ON >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")
# ThreadSanitizer over the binary and the tests whose runs draw pages on a thread of their own;
# every other test program is left unbuilt there. The print races are left out: they race two
# processes, not two threads, and under the sanitizer they took two of its six minutes.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKPL52_TSAN=ON -DKPL52_BENCH=OFF \
  -DKPL52_WERROR=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target kpl52 kpl52_report_tests kpl52_concurrency_tests
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 \
  ctest --output-on-failure -j "$jobs" -E '_NOT_BUILT$|^packaging|PrintRace')
