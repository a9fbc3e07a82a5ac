#!/bin/sh
# Every message the sources mark for the catalogue has its Spanish translation in po/es.po,
# and the catalogue compiles with its formats checked against the messages'.
#
#   check_catalogue.sh SOURCE_DIR
set -eu
src=$1
scratch=$(mktemp -d /tmp/kpl52-catalogue-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cd "$src"
find src -name '*.cc' -o -name '*.h' | LC_ALL=C sort >"$scratch/files"
xgettext --from-code=UTF-8 --language=C++ --keyword=_ --keyword=N_ --keyword=n_:1,2 --files-from="$scratch/files" \
  -o "$scratch/kpl52.pot"
for po in po/*.po; do
  msgcmp "$po" "$scratch/kpl52.pot"
  msgfmt --check -o /dev/null "$po"
  untranslated=$(msgattrib --untranslated --only-fuzzy "$po" 2>/dev/null; msgattrib --untranslated "$po")
  if printf '%s' "$untranslated" | grep -q '^msgid "[^"]'; then
    echo "FAILED: $po leaves messages untranslated:" >&2
    printf '%s\n' "$untranslated" >&2
    exit 1
  fi
done
