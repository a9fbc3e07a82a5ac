#!/usr/bin/env bash
# The check of a fresh Debian 12 machine: removes what the tests install that such a machine
# lacks (the independent readers, the fonts libwmf needs, the test servers' packages, as listed
# in the tests section of scripts/install-deps.sh), then runs the README's two commands on a
# clean copy of the sources, installs the Debian package they build and runs kpl52 from PATH,
# and reports.
#
#   scripts/fresh-machine-check.sh [--simulate] [--reinstall-first] [--with-postgresql]
#                                  [--keep-package] [--log-dir DIR]
#
#   --simulate         only show what would be removed (apt-get -s), run nothing
#   --reinstall-first  for a machine that others use at the same time: install the tests'
#                      packages again at once (the first step of scripts/test.sh), put back
#                      straight away what apt took with them that install-deps.sh does not
#                      install (and say so), then run scripts/test.sh and scripts/demo.sh
#   --with-postgresql  also remove the PostgreSQL server packages (stops every server of them)
#   --keep-package     leave the kpl52 package installed at the end
#
# python3 and openssl are never removed (apt's own tools and ca-certificates, which the build
# installs, need them). Needs root, or sudo.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source_dir=$(pwd)

simulate=0 reinstall_first=0 with_pg=0 keep_package=0
log_dir=$(mktemp -d /tmp/kpl52-fresh-XXXXXX)
while [ $# -gt 0 ]; do
  case "$1" in
    --simulate) simulate=1 ;;
    --reinstall-first) reinstall_first=1 ;;
    --with-postgresql) with_pg=1 ;;
    --keep-package) keep_package=1 ;;
    --log-dir) log_dir=$2; shift ;;
    *) echo "usage: $0 [--simulate] [--reinstall-first] [--with-postgresql] [--keep-package] [--log-dir DIR]" >&2; exit 64 ;;
  esac
  shift
done
mkdir -p "$log_dir"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
# Every apt-get here (and in the scripts it runs) waits for another apt that holds the lock.
apt_config=$(mktemp /tmp/kpl52-fresh-apt-XXXXXX)
echo 'DPkg::Lock::Timeout "600";' >"$apt_config"
export APT_CONFIG=$apt_config

# The packages of the tests section of install-deps.sh.
test_packages=$(awk '/"--tests" ]/ { on = 1; next } on && /^fi/ { on = 0 } on' scripts/install-deps.sh |
  grep -v '^ *#' | tr ' \\' '\n\n' | grep -E '^[a-z0-9][a-z0-9.+-]+$' |
  grep -v -e '^apt-get$' -e '^install$' -e '^SUDO$' -e '^python3$' -e '^openssl$' | sort -u)
removable=""
for p in $test_packages; do
  case "$p" in
    postgresql*) [ "$with_pg" -eq 1 ] || continue ;;
  esac
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    removable="$removable $p"
  fi
done
# libwmf's fonts are only recommended: a fresh machine lacks them even when libwmf is there.
if dpkg-query -W -f='${Status}' fonts-urw-base35 2>/dev/null | grep -q "install ok installed"; then
  case " $removable " in *" fonts-urw-base35 "*) ;; *) removable="$removable fonts-urw-base35" ;; esac
fi
if [ "$with_pg" -eq 1 ]; then
  for p in $(dpkg-query -W -f='${Package}\n' 'postgresql-[0-9]*' 2>/dev/null); do
    removable="$removable $p"
  done
fi

echo "packages removed:${removable:- none}"
if [ -n "$removable" ]; then
  # shellcheck disable=SC2086
  if apt-get -s remove $removable >"$log_dir/remove-simulated.log" 2>&1; then
    # Everything apt takes away with them; what the commands do not install again is put back
    # at the end, so that the machine is left as it was found.
    taken=$(awk '/^Remv/ { print $2 }' "$log_dir/remove-simulated.log")
    echo "apt-get would remove:"
    echo "$taken" | sed 's/^/  /'
  else
    echo "apt-get cannot remove them:" >&2
    cat "$log_dir/remove-simulated.log" >&2
    exit 1
  fi
fi
if [ "$simulate" -eq 1 ]; then
  echo "simulated only; nothing was changed"
  exit 0
fi

declare -a report=()
step() { # step NAME COMMAND...: runs it with its log, notes its status and time
  local name=$1
  shift
  local start=$SECONDS status=0
  echo "== $name"
  "$@" >"$log_dir/$name.log" 2>&1 || status=$?
  report+=("$(printf '%-22s exit %-3s %4ss  %s' "$name" "$status" $((SECONDS - start)) "$log_dir/$name.log")")
  [ "$status" -eq 0 ] || tail -n 20 "$log_dir/$name.log" | sed 's/^/   /'
  return "$status"
}

if [ -n "$removable" ]; then
  # shellcheck disable=SC2086
  step remove-packages $SUDO apt-get remove -y -qq $removable
fi

# A clean clone of the commit checked out here: no build folder of an earlier run helps.
work=$(mktemp -d /tmp/kpl52-fresh-src-XXXXXX)
git clone -q --no-checkout "$source_dir" "$work" &&
  git -C "$work" checkout -q --detach "$(git -C "$source_dir" rev-parse HEAD)" ||
  { echo "cannot clone $source_dir" >&2; exit 1; }

# What apt took away and is not installed now.
not_back() {
  local p out=""
  for p in ${taken:-}; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || out="$out $p"
  done
  echo "$out"
}

failed=0
early_missing=""
if [ "$reinstall_first" -eq 1 ]; then
  step install-deps bash -c "cd '$work' && scripts/install-deps.sh --tests" || failed=1
  early_missing=$(not_back)
  if [ -n "$early_missing" ]; then
    echo "not installed by install-deps.sh --tests:$early_missing"
    # shellcheck disable=SC2086
    step restore-at-once $SUDO apt-get install -y -qq --no-install-recommends $early_missing ||
      failed=1
  fi
  step test.sh bash -c "cd '$work' && scripts/test.sh" || failed=1
  step demo.sh bash -c "cd '$work' && scripts/demo.sh" || failed=1
else
  step demo.sh bash -c "cd '$work' && scripts/demo.sh" || failed=1
  step test.sh bash -c "cd '$work' && scripts/test.sh" || failed=1
fi

# The package the build makes, installed, and kpl52 from PATH as a user would start it.
if [ -d "$work/build-test" ]; then
  step package bash -c "cd '$work/build-test' && cpack -G DEB" || failed=1
  deb=$(ls "$work"/build-test/kpl52_*.deb 2>/dev/null | head -1)
  if [ -n "$deb" ]; then
    step install-package $SUDO apt-get install -y -qq "$deb" || failed=1
    step kpl52-on-path bash -c "
      set -e
      cd \$(mktemp -d)
      command -v kpl52
      kpl52 --version
      man -w kpl52 2>/dev/null || test -f /usr/share/man/man1/kpl52.1.gz
      kpl52 init --db office.db
      kpl52 demo --db office.db
      kpl52 pending --db office.db > today.sel
      kpl52 run --db office.db --select @today.sel --dest MetaFile --tmpfile out/EG --no-print
      kpl52 log --db office.db --json > /dev/null" || failed=1
    if [ "$keep_package" -eq 0 ]; then
      step remove-package $SUDO apt-get remove -y -qq kpl52 || failed=1
    fi
  fi
fi
rm -rf "$work"

# What apt took away and the commands did not install again: put back as it was.
missing=$(not_back)
if [ -n "$missing" ]; then
  echo "not installed again by the commands:$missing"
  # shellcheck disable=SC2086
  step restore-packages $SUDO apt-get install -y -qq --no-install-recommends $missing || failed=1
fi

echo
echo "fresh-machine check (logs in $log_dir):"
for line in "${report[@]}"; do echo "  $line"; done
grep -h "tests passed\|tests failed" "$log_dir/test.sh.log" 2>/dev/null | sed 's/^/  ctest: /'
[ -z "$early_missing" ] ||
  echo "  not installed by install-deps.sh, put back before the tests ran:$early_missing"
[ -z "$missing" ] || echo "  put back afterwards (the commands did not install them):$missing"
[ "$failed" -eq 0 ] && echo "result: the two README commands pass on a machine without the optional packages" ||
  echo "result: FAILED"
exit "$failed"
