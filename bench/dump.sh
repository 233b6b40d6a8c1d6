#!/bin/bash
# The SQL dump benchmark (part of `make bench`): for each mkjet file of the table "Orders", side by
# side,
#   jetcat --sqlite F OUT                   the SQLite conversion, the pace to keep
#   jetcat --dump F DIALECT > SQL           the script for postgres, mysql and sqlite
#   bench_sqlite dump F postgres SQL        the same in process, with its peak memory beyond the file
#   mdb-export -I DIALECT F Orders > SQL    mdbtools' INSERT statements of the table
# and the goals: each dump within 1.5x of jetcat --sqlite; its memory at most 256 MB beyond the file
# whatever the rows (it streams).
# Usage: bench/dump.sh [BUILD_DIR]   (BENCH_SIZES as for bench/run.sh)
set -u
BUILD=$(cd "${1:-build}" && pwd)
BIN=$BUILD/bin
DATA=$BUILD/bench
SIZES=${BENCH_SIZES:-10000 100000 1000000}
OUT=$DATA/dump-bench.sqlite
SQL=$DATA/dump-bench.sql
mkdir -p "$DATA"
export LC_ALL=C.UTF-8 TZ=UTC
for t in mkjet jetcat bench_sqlite; do [ -x "$BIN/$t" ] || { echo "dump bench: $t not built"; exit 1; }; done
have_mdb=1
command -v mdb-export >/dev/null || have_mdb=0

. "$(dirname "$0")/common.sh"
CLEAN=("$OUT" "$SQL")

echo
echo "== Access file as an SQL script: table Orders, best of several runs; SQL=$SQL, OUT=$OUT"
for n in $SIZES; do
    f=$DATA/orders-$n.mdb
    if [ ! -s "$f" ] || [ "$BIN/mkjet" -nt "$f" ]; then
        "$BIN/mkjet" --orders "$n" "$f" >/dev/null || { echo "mkjet failed for $n rows"; exit 1; }
    fi
    reps=$(( n >= 10000000 ? 1 : 3 ))
    echo
    echo "== $n rows, F=$f"
    lite=$(best_ms $reps "'$BIN/jetcat' --sqlite '$f' '$OUT'")
    row "jetcat --sqlite (ms)" "$lite" "\$BIN/jetcat --sqlite \$F \$OUT"
    for d in postgres mysql sqlite; do
        t=$(best_ms $reps "'$BIN/jetcat' --dump '$f' $d > '$SQL'")
        row "jetcat --dump $d (ms)" "$t" "\$BIN/jetcat --dump \$F $d > \$SQL"
        row "  over jetcat --sqlite" "$(ratio "$lite" "$t")" ""
        [ "$n" -ge 1000000 ] && check "$n rows, --dump $d over --sqlite" "$(awk -v a="$lite" -v b="$t" 'BEGIN { printf "%.2f", b / a }')" 1.5
    done
    o=$("$BIN/bench_sqlite" dump "$f" postgres "$SQL")
    beyond=$(awk -v k="$(field beyond_file_kb "$o")" 'BEGIN { printf "%.1f", k / 1024 }')
    row "dump in process (ms)" "$(field dump_ms "$o")" "\$BIN/bench_sqlite dump \$F postgres \$SQL"
    row "memory beyond the file (MB)" "$beyond" "\$BIN/bench_sqlite dump \$F postgres \$SQL   (peak RSS less the file)"
    [ "$n" -ge 1000000 ] && check "$n rows, --dump's memory beyond the file, MB" "$beyond" 256
    for d in postgres mysql; do
        mdb=-
        [ $have_mdb = 1 ] && mdb=$(best_ms 1 "mdb-export -I $d '$f' Orders > '$SQL'")
        row "mdb-export -I $d (ms)" "$mdb" "mdb-export -I $d \$F Orders > \$SQL"
        row "  over jetcat --dump $d" "$(ratio "$(best_ms 1 "'$BIN/jetcat' --dump '$f' $d > '$SQL'")" "$mdb")" ""
    done
done
rm -f "$OUT" "$SQL"
