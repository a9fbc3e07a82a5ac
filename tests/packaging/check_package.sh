#!/bin/sh
# Installs the build into a scratch root and builds the Debian package, then checks what a
# Debian machine would get: exactly the expected files, the program's version, manual pages
# (English and Spanish) and a completion that know every command and option the program has, a
# configuration whose every key the program accepts and knows, a package whose dependencies
# name every library the program links, that marks the configuration a configuration file, and
# that lintian passes without an error or a warning.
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

expected="etc/kpl52/kpl52.toml
usr/bin/kpl52
usr/share/bash-completion/completions/kpl52
usr/share/doc/kpl52/README.md
usr/share/doc/kpl52/changelog.gz
usr/share/doc/kpl52/copyright
usr/share/doc/kpl52/examples/kpl52.toml
usr/share/kpl52/desk/desk.css
usr/share/kpl52/desk/desk.js
usr/share/kpl52/desk/favicon.svg
usr/share/kpl52/desk/index.html
usr/share/man/es/man1/kpl52.1.gz
usr/share/man/man1/kpl52.1.gz"

# The message catalogues, one per language, come on top of these.
catalogues() { grep -v -E '^usr/share/locale/[A-Za-z_@]+/LC_MESSAGES/kpl52\.mo$'; }

# 1. The install tree, as the package lays it out (the configuration goes to /etc whatever the
# prefix, hence DESTDIR).
DESTDIR="$scratch/root" cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; bad "cmake --install failed"; }
got=$(cd "$scratch/root" && find . -type f -o -type l | sed 's|^\./||' | catalogues | LC_ALL=C sort)
[ "$got" = "$expected" ] || bad "install tree holds
$got
instead of
$expected"

kpl52=$scratch/root/usr/bin/kpl52
out=$("$kpl52" --version) || bad "kpl52 --version failed"
[ "$out" = "kpl52 $version" ] || bad "kpl52 --version says \"$out\", not \"kpl52 $version\""

# 2. Every command and option of the program's help is in both manual pages and the completion.
# A manual page as man shows it, with roff's escapes resolved.
man_text() { # PAGE.gz TEXT
  # preconv reads the page's coding line (the Spanish page is UTF-8), as man does.
  if command -v preconv >/dev/null 2>&1; then
    gzip -dc "$1" | preconv >"$scratch/page.1"
  else
    gzip -dc "$1" >"$scratch/page.1"
  fi
  if command -v groff >/dev/null 2>&1; then
    warnings=$(groff -man -ww -z "$scratch/page.1" 2>&1) || true
    [ -z "$warnings" ] || bad "groff warns about the manual page $1: $warnings"
    LC_ALL=C.UTF-8 groff -man -Tutf8 "$scratch/page.1" 2>/dev/null | sed 's/.\x08//g' >"$2"
  else
    sed 's/\\-/-/g' "$scratch/page.1" >"$2"
  fi
}
man_text "$scratch/root/usr/share/man/man1/kpl52.1.gz" "$scratch/man.txt"
man_text "$scratch/root/usr/share/man/es/man1/kpl52.1.gz" "$scratch/man.es.txt"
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
  for page in man man.es; do
    grep -q -- "^ *kpl52 $c\b\|^ *$c\b" "$scratch/$page.txt" || bad "$page has no command $c"
  done
  grep -q -- "commands=.*\b$c\b" "$completion" || bad "the completion has no command $c"
  subs=$(help "$c" | subcommands)
  for s in ${subs:-""}; do
    if [ -n "$s" ]; then
      for page in man man.es; do
        grep -q -- "$c $s" "$scratch/$page.txt" || bad "$page has no command $c $s"
      done
      grep -q -- "\b$s\b" "$completion" || bad "the completion has no command $c $s"
      opts=$(help "$c" "$s" | options)
    else
      opts=$(help "$c" | options)
    fi
    for o in $opts; do
      for page in man man.es; do
        grep -q -- "$o\b" "$scratch/$page.txt" || bad "$page has no option $o of $c $s"
      done
      grep -q -- "$o\b" "$completion" || bad "the completion has no option $o of $c $s"
    done
  done
done
for o in $(help | options); do
  for page in man man.es; do
    grep -q -- "$o\b" "$scratch/$page.txt" || bad "$page has no option $o"
  done
done

# 3. The configuration: every key it names, set as its comments say (the "# " taken off), is
# one the program accepts, and every key of the settings in force is among them.
conf=$scratch/root/etc/kpl52/kpl52.toml
cmp -s "$conf" "$scratch/root/usr/share/doc/kpl52/examples/kpl52.toml" ||
  bad "the example differs from /etc/kpl52/kpl52.toml"
mkdir "$scratch/office" "$scratch/elsewhere"
sed -n 's/^# \(\[[a-z.]*\]\|[a-z_]* *= \)/\1/p' "$conf" >"$scratch/office/every-key.toml"
# The signature images it names, beside it (a relative path is taken from the file's folder).
for image in $(sed -n 's/^# [a-z_]*image = "\(.*\)".*/\1/p' "$conf"); do
  echo iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg== |
    base64 -d >"$scratch/office/$image"
  chmod 600 "$scratch/office/$image"
done
status=0
(cd "$scratch/elsewhere" && LANGUAGE=en "$kpl52" config --config "$scratch/office/every-key.toml" \
  >"$scratch/config.out" 2>&1) || status=$?
[ "$status" -eq 0 ] || bad "the configuration's keys are refused (exit $status): $(cat "$scratch/config.out")"
for key in $(sed -n 's/^\([a-z_]*\) = .*/\1/p' "$scratch/config.out" | sort -u); do
  grep -q "^# $key *=" "$conf" || bad "the configuration does not name the key $key"
done
# A relative path is taken from the file's folder, wherever the clerk runs kpl52.
printf '[database]\nsqlite = "payables.db"\n' >"$scratch/office/relative.toml"
status=0
(cd "$scratch/elsewhere" && LANGUAGE=en "$kpl52" log --config "$scratch/office/relative.toml" \
  >"$scratch/relative.out" 2>&1) || status=$?
[ "$status" -eq 66 ] && grep -q "$scratch/office/payables.db: no such database" "$scratch/relative.out" ||
  bad "a relative sqlite path is not taken from the file's folder (exit $status): $(cat "$scratch/relative.out")"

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
  dpkg-deb -e "$deb" "$scratch/control"
  grep -qx /etc/kpl52/kpl52.toml "$scratch/control/conffiles" 2>/dev/null ||
    bad "the package does not mark /etc/kpl52/kpl52.toml a configuration file"
  # What apt show prints: the summary, then lines of under 80 characters.
  description=$(dpkg-deb -f "$deb" Description)
  echo "$description" | awk 'length > 79 || /^ *;/ { exit 1 }' ||
    bad "the description has a long line or a stray ';': $description"
  if command -v lintian >/dev/null 2>&1; then
    lintian --fail-on error,warning "$deb" \
      >"$scratch/lintian.out" 2>&1 ||
      bad "lintian: $(grep -v 'running with root privileges' "$scratch/lintian.out")"
  elif [ "${KPL52_TOOLS_REQUIRED:-0}" = 1 ]; then
    bad "lintian is not installed"
  fi
  mkdir "$scratch/unpacked"
  dpkg-deb -x "$deb" "$scratch/unpacked"
  out=$("$scratch/unpacked/usr/bin/kpl52" --version) || true
  [ "$out" = "kpl52 $version" ] || bad "the packaged kpl52 --version says \"$out\""
fi

[ "$failures" -eq 0 ] || exit 1
echo "install tree and package: as expected"
