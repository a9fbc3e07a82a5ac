#!/usr/bin/env bash
# Whether two kpl52 binaries keep the same books: the order benchmark's books (orders_generate)
# copied twice, the whole cheque run with posting by each binary over its own copy, then every
# table of both files dumped row for row (each table's columns by name, its rows sorted by all of
# them) and compared, and the page images, index files and summaries the runs wrote compared
# byte for byte.
# Left out of the comparison are only the columns that hold when a run wrote a row (TIMESTAMP
# columns) and which run it was (CORRIDA). Prints the differences, if any; exit status 0 when the
# books and the pages are the same, 1 when they differ.
#
#   bench/orders/same_books.sh KPL52_BEFORE KPL52_AFTER [ORDERS] [ORDERS_GENERATE]
#
# ORDERS defaults to 2000; ORDERS_GENERATE to build/bench/orders/orders_generate. The work folder
# is KPL52_BENCH_WORK (default /var/tmp/kpl52-bench); it is removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ $# -lt 2 ]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d' >&2
  exit 2
fi
before=$(realpath "$1")
after=$(realpath "$2")
orders=${3:-2000}
generate=$(realpath "${4:-build/bench/orders/orders_generate}")
work=${KPL52_BENCH_WORK:-/var/tmp/kpl52-bench}/same-books-$$
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

"$generate" "$work/books.db" "$work/books.sel" "$orders"

# Runs one binary over its copy of the books in $work/NAME; its exit status is kept with it.
run() {
  local name=$1 bin=$2
  cp "$work/books.db" "$work/$name.db"
  mkdir -p "$work/$name"
  local status=0
  (cd "$work/$name" && "$bin" run --db "../$name.db" --select "@$work/books.sel" \
    --dest MetaFile --tmpfile EG --post --no-print --summary-json summary.json \
    >"$work/$name.log" 2>&1) || status=$?
  echo "$name: exit status $status; $(tail -n 1 "$work/$name.log")"
  echo "$status" >"$work/$name.status"
}

# Every table, as text: a header line per table, then its rows in a fixed order. A real is
# written with all 17 digits, so that two reals that differ in their last bit differ here too.
dump() {
  local db=$1 table columns values
  for table in $(sqlite3 "$db" \
    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"); do
    columns=$(sqlite3 "$db" "SELECT group_concat('\"' || name || '\"', ', ') FROM pragma_table_info('$table') \
      WHERE upper(type) NOT LIKE '%TIMESTAMP%' AND upper(name) <> 'CORRIDA'")
    values=$(sqlite3 "$db" "SELECT group_concat('CASE typeof(\"' || name || '\") WHEN ''real'' THEN \
      printf(''%!.17g'', \"' || name || '\") ELSE \"' || name || '\" END', ', ') \
      FROM pragma_table_info('$table') \
      WHERE upper(type) NOT LIKE '%TIMESTAMP%' AND upper(name) <> 'CORRIDA'")
    echo "== $table ($columns)"
    sqlite3 -separator '|' "$db" "SELECT $values FROM \"$table\" ORDER BY $columns"
  done
}

run before "$before"
run after "$after"
same=0
cmp -s "$work/before.status" "$work/after.status" || {
  echo "the runs ended differently"
  same=1
}
dump "$work/before.db" >"$work/before.books"
dump "$work/after.db" >"$work/after.books"
if diff -u "$work/before.books" "$work/after.books"; then
  echo "books: the same, $(grep -vc '^==' "$work/before.books") rows in $(grep -c '^==' "$work/before.books") tables"
else
  same=1
fi
# The page images, the index and the summary: the files the run wrote, but for its preview PDF,
# which carries the time it was made.
pages=0
for f in "$work/before"/*; do
  name=$(basename "$f")
  case "$name" in *.pdf) continue ;; esac
  pages=$((pages + 1))
  cmp -s "$f" "$work/after/$name" || {
    echo "output $name differs"
    same=1
  }
done
for f in "$work/after"/*; do
  [ -e "$work/before/$(basename "$f")" ] || {
    echo "output $(basename "$f") only after"
    same=1
  }
done
[ "$same" = 0 ] && echo "outputs: the same, $pages files"
exit "$same"
