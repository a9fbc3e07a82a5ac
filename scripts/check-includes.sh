#!/usr/bin/env bash
# No include that nothing uses: include-what-you-use over every source of the product, in a
# configured build folder (compile_commands.json). Only removals fail the check; what it would
# add is left to the author. The mapping names the public headers of the libraries whose names
# live in private ones.
# Usage: scripts/check-includes.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/check-includes.sh BUILD_DIR}
[ -f "$build/compile_commands.json" ] || { echo "$build/compile_commands.json: configure first" >&2; exit 2; }
out="$build/include-check.log"
# include-what-you-use exits non-zero whenever it has a suggestion; the log is what counts.
iwyu_tool -p "$build" -j "$(nproc)" "$PWD/src/" -- -Xiwyu --no_fwd_decls \
  -Xiwyu --mapping_file="$PWD/scripts/iwyu.imp" >"$out" 2>&1 || true
grep -q 'include-list for' "$out" || { echo "include-what-you-use did not run:" >&2; tail -20 "$out" >&2; exit 2; }
if grep -qE '^(.*error:|- #include)' "$out"; then
  awk '/should remove these lines:$/ { file = $1 } /^- #include/ { print file ": unused " $2 " " $3 }
       /error:/ { print }' "$out" | sed "s|$PWD/||"
  exit 1
fi
echo "includes: every one used"
