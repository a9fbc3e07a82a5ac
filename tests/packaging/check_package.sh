#!/bin/sh
# Installs the build into a scratch prefix and builds the Debian package, then checks what a
# Debian machine would get: exactly the expected files, the program's version, a manual page
# and a completion that know every command and option the program has, an example
# configuration the program accepts, and a package whose dependencies name every library the
# program links.
#
#   check_package.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
scratch=$(mktemp -d /tmp/kpl52-package-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
bad() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

expected="usr/bin/kpl52
usr/share/bash-completion/completions/kpl52
usr/share/doc/kpl52/README.md
usr/share/doc/kpl52/examples/kpl52.toml
usr/share/kpl52/desk/desk.css
usr/share/kpl52/desk/desk.js
usr/share/kpl52/desk/favicon.svg
usr/share/kpl52/desk/index.html
usr/share/man/man1/kpl52.1.gz"

# The message catalogues, one per language, come on top of these.
catalogues() { grep -v -E '^usr/share/locale/[A-Za-z_@]+/LC_MESSAGES/kpl52\.mo$'; }

# 1. The install tree.
cmake --install "$build" --prefix "$scratch/root/usr" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; bad "cmake --install failed"; }
got=$(cd "$scratch/root" && find . -type f -o -type l | sed 's|^\./||' | catalogues | LC_ALL=C sort)
[ "$got" = "$expected" ] || bad "install tree holds
$got
instead of
$expected"

kpl52=$scratch/root/usr/bin/kpl52
out=$("$kpl52" --version) || bad "kpl52 --version failed"
[ "$out" = "kpl52 $version" ] || bad "kpl52 --version says \"$out\", not \"kpl52 $version\""

# 2. Every command and option of the program's help is in the manual page and the completion.
gzip -dc "$scratch/root/usr/share/man/man1/kpl52.1.gz" >"$scratch/kpl52.1"
# The manual page as man shows it, with roff's escapes resolved.
if command -v groff >/dev/null 2>&1; then
  warnings=$(groff -man -ww -z "$scratch/kpl52.1" 2>&1) || true
  [ -z "$warnings" ] || bad "groff warns about the manual page: $warnings"
  LC_ALL=C groff -man -Tascii "$scratch/kpl52.1" 2>/dev/null | sed 's/.\x08//g' >"$scratch/man.txt"
else
  sed 's/\\-/-/g' "$scratch/kpl52.1" >"$scratch/man.txt"
fi
completion=$scratch/root/usr/share/bash-completion/completions/kpl52
bash -n "$completion" || bad "the completion is no valid bash"

subcommands() { # the subcommands a help text lists
  awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { on = 0 }'
}
options() { # the long options a help text lists, but help's own
  grep -o -- '--[a-z][a-z-]*' | grep -v -e '^--help$' -e '^--help-all$' | sort -u
}
help() { LC_ALL=C LANGUAGE=en "$kpl52" "$@" --help; }

commands=$(help | subcommands)
[ -n "$commands" ] || bad "kpl52 --help lists no command"
for c in $commands; do
  grep -q -- "^ *kpl52 $c\b\|^ *$c\b" "$scratch/man.txt" || bad "the manual page has no command $c"
  grep -q -- "commands=.*\b$c\b" "$completion" || bad "the completion has no command $c"
  subs=$(help "$c" | subcommands)
  for s in ${subs:-""}; do
    if [ -n "$s" ]; then
      grep -q -- "$c $s" "$scratch/man.txt" || bad "the manual page has no command $c $s"
      grep -q -- "\b$s\b" "$completion" || bad "the completion has no command $c $s"
      opts=$(help "$c" "$s" | options)
    else
      opts=$(help "$c" | options)
    fi
    for o in $opts; do
      grep -q -- "$o\b" "$scratch/man.txt" || bad "the manual page has no option $o of $c $s"
      grep -q -- "$o\b" "$completion" || bad "the completion has no option $o of $c $s"
    done
  done
done
for o in $(help | options); do
  grep -q -- "$o\b" "$scratch/man.txt" || bad "the manual page has no option $o"
done

# 3. The example configuration is one the program accepts (it names a database not there).
mkdir "$scratch/office"
status=0
(cd "$scratch/office" &&
  "$kpl52" log --config "$scratch/root/usr/share/doc/kpl52/examples/kpl52.toml" \
    >"$scratch/example.out" 2>&1) || status=$?
[ "$status" -eq 66 ] && grep -q "payables.db: no such database" "$scratch/example.out" ||
  bad "the example configuration is refused (exit $status): $(cat "$scratch/example.out")"

# 4. The Debian package: the same files, and its dependencies.
cpack -G DEB -B "$scratch/package" --config "$build/CPackConfig.cmake" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; bad "cpack -G DEB failed"; }
deb=$(ls "$scratch/package"/kpl52_"$version"_*.deb 2>/dev/null | head -1)
if [ -z "$deb" ]; then
  bad "no package kpl52_${version}_*.deb"
else
  got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | catalogues |
    LC_ALL=C sort)
  [ "$got" = "$expected" ] || bad "the package holds
$got
instead of
$expected"
  [ "$(dpkg-deb -f "$deb" Package)" = kpl52 ] || bad "the package is not named kpl52"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || bad "the package's version is not $version"
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
  for lib in $(readelf -d "$kpl52" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldconfig -p | awk -v l="$lib" '$1 == l { print $NF; exit }')
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path" 2>/dev/null || true)
    owner=$(echo "$owner" | head -1 | sed 's/:.*//')
    [ -n "$owner" ] || { bad "no Debian package holds $lib"; continue; }
    echo "$depends" | grep -qx "$owner" || bad "the package does not depend on $owner (for $lib)"
  done
  for font in fonts-liberation fonts-dejavu-core; do
    echo "$depends" | grep -qx "$font" || bad "the package does not depend on $font"
  done
  mkdir "$scratch/unpacked"
  dpkg-deb -x "$deb" "$scratch/unpacked"
  out=$("$scratch/unpacked/usr/bin/kpl52" --version) || true
  [ "$out" = "kpl52 $version" ] || bad "the packaged kpl52 --version says \"$out\""
fi

[ "$failures" -eq 0 ] || exit 1
echo "install tree and package: as expected"
