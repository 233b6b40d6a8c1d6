#!/bin/bash
# The table view's benchmark: click-to-first-paint on mkjet files of 10,000 and 1,000,000 rows of
# the table "Orders" (the engine benchmark's files, made in BUILD/bench and kept), headless.
# For each size: the first click on the table's node (the row index is built here), later clicks,
# Edit > Last record and dragging the scroll bar to the end, each until the grid has painted.
# The 1,000,000-row figures are compared with the 10,000-row ones: a ratio near 1 means the view
# costs the rows on screen, not the rows in the table.
# Usage: bench/browse.sh [BUILD_DIR]    (BENCH_BROWSE_SIZES="10000 1000000" to choose the sizes)
set -u
BUILD=$(cd "${1:-build}" && pwd)
BIN=$BUILD/bin
DATA=$BUILD/bench
SIZES=${BENCH_BROWSE_SIZES:-10000 1000000}
LAYOUT=${BENCH_LAYOUT:-mixed} # the engine benchmark's page layout: mixed or packed
[ "$LAYOUT" = mixed ] && MKJET_LAYOUT=--mixed || MKJET_LAYOUT=
REPS=${BENCH_BROWSE_REPS:-5}
mkdir -p "$DATA"
export LC_ALL=C.UTF-8 TZ=UTC QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
export XDG_CONFIG_HOME=$(mktemp -d)

for t in mkjet bench_browse; do
    [ -x "$BIN/$t" ] || { echo "bench: not built: $t (cmake --build $BUILD --target $t)"; exit 1; }
done
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
row() { printf '  %-26s %10s %10s %10s %10s\n' "$@"; }

declare -A OUT
for n in $SIZES; do
    f=$DATA/orders-$LAYOUT-$n.mdb
    if [ ! -s "$f" ] || [ "$BIN/mkjet" -nt "$f" ]; then
        "$BIN/mkjet" $MKJET_LAYOUT --orders "$n" "$f" >/dev/null || { echo "mkjet failed for $n rows"; exit 1; }
    fi
    # A run of its own for each size, so the first click finds no row index made before.
    OUT[$n]=$("$BIN/bench_browse" "$f" Orders "$REPS" 2>/dev/null) || { echo "bench_browse failed on $f: ${OUT[$n]}"; exit 1; }
done

small=${SIZES%% *}
big=${SIZES##* }
echo
echo "Table view benchmark: click on the table node until the grid has painted its first screen"
echo "(headless, offscreen; medians of $REPS runs except the first click)."
row "ms" "$small rows" "$big rows" "ratio"
for k in first_click_ms click_ms last_record_ms scroll_end_ms; do
    a=$(field $k "${OUT[$small]}"); b=$(field $k "${OUT[$big]}")
    row "$k" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { if (a > 0) printf "%.1fx", b / a; else print "-" }')"
done
row "rows decoded by the grid" "$(field rows_decoded "${OUT[$small]}")" "$(field rows_decoded "${OUT[$big]}")" ""
for n in $SIZES; do echo "  command: $BIN/bench_browse $DATA/orders-$LAYOUT-$n.mdb Orders $REPS"; done
first=$(field first_click_ms "${OUT[$big]}")
if awk -v x="$first" 'BEGIN { exit !(x + 0 < 50) }'; then
    echo "  met     first click to first paint at $big rows: $first ms (target < 50)"
else
    echo "  MISSED  first click to first paint at $big rows: $first ms (target < 50)"
fi
