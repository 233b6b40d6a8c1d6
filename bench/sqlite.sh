#!/bin/bash
# The SQLite conversion benchmark (part of `make bench`): for each mkjet file of the table "Orders",
# side by side,
#   jetcat --sqlite F OUT                   the whole conversion, a process of its own
#   bench_sqlite convert F OUT              the same in process, with its peak memory beyond the file
#   bench_sqlite floor F Orders OUT         SQLite's floor: the same rows, decoded and held in memory
#                                           beforehand, inserted through one prepared statement
#   mdb-schema F sqlite | sqlite3 OUT, then mdb-export -I sqlite F Orders | sqlite3 OUT
#                                           the mdbtools pipeline
#   bench_sqlite query F OUT SQL            a filtered count through the query engine over F, against
#                                           the same query on the converted file OUT
#   bench_sqlite query F OUT SQL 1          the same with the scan on one thread (no workers)
#   bench_sqlite query F - "SELECT * FROM Orders"
#                                           every row and value through the query engine: its peak
#                                           memory beyond the file
# and the goals: the query over F within 2x of the same on OUT; 1,000,000 rows in at most 1.0 s,
# 10,000,000 in at most 10 s, memory at most 256 MB beyond the file (the conversion, and the query
# over every row), within 1.3x of the floor.
# Then many tables and damaged files, each run as a process of its own (bench_run: its wall time
# and its peak memory, of which the file's pages it read are a part):
#   jetcat --sqlite of mkjet --tables N files, N in BENCH_TABLE_SIZES (8000 32000 100000): at most
#       10 s for 32,000 tables and 60 s for 100,000, the time a table and the memory beyond the
#       file flat across the sizes (at most 256 MB)
#   jetcat --sqlite of a table of 1,000,000 rows whose key repeats 999,998 times (bench_craft
#       duplicates): one line on standard error for the one cause
#   jetcat --scan of 100,000 tables without rows whose usage maps all point nowhere, so every
#       table's pages are searched for (bench_craft unmapped): at most 2 s
# Usage: bench/sqlite.sh [BUILD_DIR]   (BENCH_SIZES as for bench/run.sh)
set -u
BUILD=$(cd "${1:-build}" && pwd)
BIN=$BUILD/bin
DATA=$BUILD/bench
SIZES=${BENCH_SIZES:-10000 100000 1000000}
OUT=$DATA/sqlite-bench.sqlite
mkdir -p "$DATA"
export LC_ALL=C.UTF-8 TZ=UTC
for t in mkjet jetcat bench_sqlite bench_run bench_craft; do [ -x "$BIN/$t" ] || { echo "sqlite bench: $t not built"; exit 1; }; done
have_mdb=1
command -v mdb-export >/dev/null && command -v mdb-schema >/dev/null && command -v sqlite3 >/dev/null || have_mdb=0

. "$(dirname "$0")/common.sh"
CLEAN=("$OUT")

echo
echo "== Access file into SQLite: table Orders, best of several runs; OUT=$OUT"
for n in $SIZES; do
    f=$DATA/orders-$n.mdb
    if [ ! -s "$f" ] || [ "$BIN/mkjet" -nt "$f" ]; then
        "$BIN/mkjet" --orders "$n" "$f" >/dev/null || { echo "mkjet failed for $n rows"; exit 1; }
    fi
    reps=$(( n >= 10000000 ? 1 : 3 ))
    echo
    echo "== $n rows, F=$f"
    ours=$(best_ms $reps "'$BIN/jetcat' --sqlite '$f' '$OUT'")
    row "jetcat --sqlite (ms)" "$ours" "\$BIN/jetcat --sqlite \$F \$OUT"
    o=$("$BIN/bench_sqlite" convert "$f" "$OUT")
    conv=$(field convert_ms "$o")
    beyond=$(awk -v k="$(field beyond_file_kb "$o")" 'BEGIN { printf "%.1f", k / 1024 }')
    row "conversion in process (ms)" "$conv" "\$BIN/bench_sqlite convert \$F \$OUT"
    row "memory beyond the file (MB)" "$beyond" "\$BIN/bench_sqlite convert \$F \$OUT   (peak RSS less the file)"
    floor=
    for ((i = 0; i < reps; i++)); do
        t=$(field floor_ms "$("$BIN/bench_sqlite" floor "$f" Orders "$OUT")")
        if [ -n "$t" ] && { [ -z "$floor" ] || awk -v a="$t" -v b="$floor" 'BEGIN { exit !(a + 0 < b + 0) }'; }; then floor=$t; fi
    done
    row "SQLite floor (ms)" "$floor" "\$BIN/bench_sqlite floor \$F Orders \$OUT   (best of $reps; rows held in memory, one prepared statement)"
    row "jetcat over the floor" "$(ratio "$floor" "$ours")" ""
    "$BIN/jetcat" --sqlite "$f" "$OUT" >/dev/null 2>&1
    qsql="SELECT count(*) FROM Orders WHERE Qty > 5 AND City LIKE 'B%'"
    qfile= qsq= qone=
    less() { if [ -z "$2" ] || awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 < b + 0) }'; then echo "$1"; else echo "$2"; fi; }
    for ((i = 0; i < reps; i++)); do
        o=$("$BIN/bench_sqlite" query "$f" "$OUT" "$qsql")
        qfile=$(less "$(field file_ms "$o")" "$qfile")
        qsq=$(less "$(field sqlite_ms "$o")" "$qsq")
        qone=$(less "$(field file_ms "$("$BIN/bench_sqlite" query "$f" "$OUT" "$qsql" 1)")" "$qone")
    done
    row "query over the file (ms)" "$qfile" "\$BIN/bench_sqlite query \$F \$OUT \"$qsql\"   (best of $reps)"
    row "same query on OUT (ms)" "$qsq" "(the same runs, on the file jetcat --sqlite wrote)"
    row "over the file / on OUT" "$(ratio "$qsq" "$qfile")" ""
    row "query, scan on one thread (ms)" "$qone" "\$BIN/bench_sqlite query \$F \$OUT \"$qsql\" 1"
    row "one thread / on OUT" "$(ratio "$qsq" "$qone")" ""
    o=$("$BIN/bench_sqlite" query "$f" - "SELECT * FROM Orders")
    qall=$(field file_ms "$o")
    qmem=$(awk -v k="$(field beyond_file_kb "$o")" 'BEGIN { printf "%.1f", k / 1024 }')
    row "every row through SQL (ms)" "$qall" "\$BIN/bench_sqlite query \$F - \"SELECT * FROM Orders\""
    row "its memory beyond the file (MB)" "$qmem" "(the same run: peak RSS less the file)"
    mdb=-
    if [ $have_mdb = 1 ] && [ "$n" -le 1000000 ]; then
        mdb=$(best_ms 1 "mdb-schema '$f' sqlite | sqlite3 '$OUT' && mdb-export -I sqlite '$f' Orders | sqlite3 '$OUT'")
    fi
    row "mdbtools pipeline (ms)" "$mdb" "mdb-schema \$F sqlite | sqlite3 \$OUT; mdb-export -I sqlite \$F Orders | sqlite3 \$OUT"
    row "mdbtools over jetcat" "$(ratio "$ours" "$mdb")" ""
    if [ "$n" = 1000000 ]; then
        check "1,000,000 rows, ms" "$ours" 1000
        check "1,000,000 rows, memory beyond the file, MB" "$beyond" 256
        check "1,000,000 rows, query over the file against the same on OUT" "$(awk -v a="$qsq" -v b="$qfile" 'BEGIN { printf "%.2f", b / a }')" 2.0
        check "1,000,000 rows, over the floor" "$(awk -v a="$floor" -v b="$ours" 'BEGIN { printf "%.2f", b / a }')" 1.3
    fi
    if [ "$n" = 10000000 ]; then
        check "10,000,000 rows, ms" "$ours" 10000
        check "10,000,000 rows, memory beyond the file, MB" "$beyond" 256
        check "10,000,000 rows, SELECT * over the file, memory beyond it, MB" "$qmem" 256
    fi
done
rm -f "$OUT"

# The file's size in MB, and a peak in KB less it.
mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1048576 }'; }
beyond_mb() { awk -v k="$1" -v b="$(stat -c %s "$2")" 'BEGIN { if (k == "") print "-"; else printf "%.1f", (k * 1024 - b) / 1048576 }'; }

echo
echo "== many tables into SQLite (mkjet --tables N: two rows each), one run each"
TABLE_SIZES=${BENCH_TABLE_SIZES:-8000 32000 100000}
for n in $TABLE_SIZES; do
    f=$DATA/tables-$n.mdb
    if [ ! -s "$f" ] || [ "$BIN/mkjet" -nt "$f" ]; then
        "$BIN/mkjet" --tables "$n" "$f" >/dev/null || { echo "mkjet failed for $n tables"; exit 1; }
    fi
    o=$("$BIN/bench_run" 1 "$BIN/jetcat" --sqlite --force "$f" "$OUT")
    t=$(field wall_ms "$o")
    b=$(beyond_mb "$(field peak_kb "$o")" "$f")
    row "$n tables (ms)" "$t" "\$BIN/bench_run 1 \$BIN/jetcat --sqlite --force \$F \$OUT   (F=$f, $(mb "$f") MB)"
    row "  a table (ms)" "$(awk -v ms="$t" -v n="$n" 'BEGIN { if (ms == "") print "-"; else printf "%.3f", ms / n }')" ""
    row "  memory beyond the file (MB)" "$b" "(the same run: peak RSS $(awk -v k="$(field peak_kb "$o")" 'BEGIN { printf "%.1f", k / 1024 }') MB less the file)"
    case $n in
    32000) check "32,000 tables into SQLite, ms" "$t" 10000 ;;
    100000) check "100,000 tables into SQLite, ms" "$t" 60000 ;;
    esac
    check "$n tables into SQLite, memory beyond the file, MB" "$b" 256
    rm -f "$OUT"
done

echo
echo "== damaged files"
f=$DATA/duplicates-1000000.mdb
if [ ! -s "$f" ] || [ "$BIN/bench_craft" -nt "$f" ]; then
    "$BIN/bench_craft" duplicates 1000000 "$f" >/dev/null || { echo "bench_craft failed"; exit 1; }
fi
rm -f "$OUT"
lines=$("$BIN/jetcat" --sqlite "$f" "$OUT" 2>&1 >/dev/null | wc -l)
o=$("$BIN/bench_run" --status 3 3 "$BIN/jetcat" --sqlite --force "$f" "$OUT")
row "1,000,000 rows, 999,998 keys again (ms)" "$(field wall_ms "$o")" "\$BIN/bench_run --status 3 3 \$BIN/jetcat --sqlite --force \$F \$OUT   (F=$f; best of 3)"
row "  memory beyond the file (MB)" "$(beyond_mb "$(field peak_kb "$o")" "$f")" "(the same runs, the largest peak)"
row "  lines on standard error" "$lines" "\$BIN/jetcat --sqlite \$F \$OUT 2>&1 >/dev/null | wc -l   (one cause, said once)"
check "1,000,000 rows of repeated keys, lines on standard error" "$lines" 1
rm -f "$OUT"
f=$DATA/unmapped-100000.mdb
if [ ! -s "$f" ] || [ "$BIN/bench_craft" -nt "$f" ]; then
    "$BIN/bench_craft" unmapped 100000 "$f" >/dev/null || { echo "bench_craft failed"; exit 1; }
fi
cat "$f" >/dev/null # in the page cache, as the other files are
o=$("$BIN/bench_run" --status 3 3 "$BIN/jetcat" --scan "$f")
t=$(field wall_ms "$o")
row "100,000 tables, no usage map (ms)" "$t" "\$BIN/bench_run --status 3 3 \$BIN/jetcat --scan \$F   (F=$f, $(mb "$f") MB; best of 3; CPU $(field cpu_ms "$o") ms)"
row "  memory beyond the file (MB)" "$(beyond_mb "$(field peak_kb "$o")" "$f")" "(the same runs, the largest peak)"
check "--scan of 100,000 tables without a usage map, ms" "$t" 2000
