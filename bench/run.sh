#!/bin/bash
# The engine benchmark (`make bench`): for mkjet files of 10,000, 100,000 and 1,000,000 rows of the
# table "Orders", side by side in one run:
#   tables listed              jetcat FILE            vs  mdb-tables FILE
#   open + first 50 rows       bench_engine open      (connection, table recordset, 50 rows to text)
#   full export to /dev/null   jetcat FILE Orders     vs  mdb-export FILE Orders
#   rows to CSV in process     bench_engine threads   (decode and CSV text on 1 and 4 threads: what the
#                                                      export could reach)
#   Find, LIKE, no match       bench_engine find      ([City] LIKE 'zzzz*' from the first row)
#   whole count                bench_engine count     (open to the last row counted; the row index is
#                                                      built on other threads after the first rows)
#   recordset memory           bench_engine memory    (peak RSS after reading the last row, less the file)
#   export with a database key bench_engine encrypted (the same export from an encrypted copy)
#   table view, first click   bench_browse           (click on the table's node until the grid has
#   and a later click                                   painted, headless; the row index is built at
#                                                       the first click)
#   start-up                  bench_browse --startup (process start to the main window shown)
# The export, the first click, the Find and the whole count are run again on two cores (taskset -c
# BENCH_TWO_CORES, 0,1 unless set), and the export gives its CPU time (user and system, every thread) per row beside the wall time.
# The files have the page layout Access leaves in a file that grew for a while (mkjet --mixed: the
# pages of a second table between those of Orders, pages partly filled, some deleted rows), so the
# figures are not the fixture writer's best case; BENCH_LAYOUT=packed makes the packed files instead;
# then, on a file of 100,000 small tables (BENCH_TABLES sets the number): jetcat --scan, the scan in
# process with its memory, and File > Open, the tree and a table shown in the window;
# and at the end one line a size: first click, later click, memory beyond the map, the export against
# mdb-export, start-up.
# The files are made in BUILD/bench and kept for the next run.
# Usage: bench/run.sh [BUILD_DIR]    (BENCH_SIZES="10000 100000" to choose the sizes; the
#        10,000,000-row file takes about 1.1 GB and mdb-export a minute on it, so it is run only when
#        asked for: BENCH_SIZES="10000 100000 1000000 10000000"; 18000000 rows make about 2 GB,
#        and mdb-export takes minutes on them)
set -u
BUILD=$(cd "${1:-build}" && pwd)
BIN=$BUILD/bin
DATA=$BUILD/bench
SIZES=${BENCH_SIZES:-10000 100000 1000000}
LAYOUT=${BENCH_LAYOUT:-mixed}
TWO=${BENCH_TWO_CORES:-0,1}
case $LAYOUT in mixed) MKJET_LAYOUT=--mixed ;; packed) MKJET_LAYOUT= ;; *) echo "bench: BENCH_LAYOUT is mixed or packed"; exit 2 ;; esac
have_taskset=1
command -v taskset >/dev/null && taskset -c "$TWO" true 2>/dev/null || have_taskset=0
TABLE=Orders
CRITERIA="[City] LIKE 'zzzz*'"
mkdir -p "$DATA"
export LC_ALL=C.UTF-8 TZ=UTC QT_QPA_PLATFORM=offscreen

missing=
for t in mkjet jetcat bench_engine bench_browse bench_run; do [ -x "$BIN/$t" ] || missing="$missing $t"; done
if [ -n "$missing" ]; then echo "bench: not built:$missing (run make build first)"; exit 1; fi
have_mdb=1
command -v mdb-export >/dev/null && command -v mdb-tables >/dev/null || have_mdb=0

# Milliseconds of the fastest of N runs of a command (its output to /dev/null).
best_ms() {
    local n=$1; shift
    local best= t0 t1 d
    for ((i = 0; i < n; i++)); do
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1 || { echo "FAILED"; return; }
        t1=$(date +%s%N)
        d=$(( (t1 - t0) / 1000 ))
        if [ -z "$best" ] || [ "$d" -lt "$best" ]; then best=$d; fi
    done
    awk -v us="$best" 'BEGIN { printf "%.1f", us / 1000 }'
}
# "WALL CPU": milliseconds of the fastest of N runs and the least CPU time (user and system of every
# thread) of one run, as bench_run measures them.
best_wall_cpu() {
    local n=$1; shift
    local o
    o=$("$BIN/bench_run" "$n" "$@") || { echo "FAILED FAILED"; return; }
    echo "$(field wall_ms "$o") $(field cpu_ms "$o")"
}
per_row() { awk -v ms="$1" -v n="$2" 'BEGIN { if (ms == "" || ms == "FAILED") print "-"; else printf "%.0f", ms * 1e6 / n }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b != "FAILED") printf "%.1fx", b / a; else print "-" }'; }
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
row() { printf '  %-28s %15s %12s %9s   %s\n' "$@"; }
# A file just written by mkjet sits in the page cache as its 4 KB writes left it; a file that was
# copied or read sits there in the large pieces that read-ahead makes, and costs far fewer page
# faults to map. The files are let go from the cache and read back once, as a user's file would be.
settle() { dd if="$1" iflag=nocache count=0 status=none 2>/dev/null; cat "$1" >/dev/null; }

declare -A LIST_MS FIND2_MS COUNT_MS COUNT2_MS EXPORT_MS MDB_MS OPEN_MS FIND_MS BEYOND_MB ANON_MB FIRST_MS LATER_MS START_MS EXPORT_CPU EXPORT2_MS FIRST2_MS
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
export XDG_CONFIG_HOME=$(mktemp -d)
echo "Engine benchmark: table $TABLE (ID Long, Qty Integer, City Text(100), Ordered Date/Time, Price Double,"
echo "Amount Currency, Paid Yes/No, Note Memo); process times are the best of several runs; speed-up is"
echo "the mdbtools time over ours. The process figures include starting the program."
echo "Page layout: $LAYOUT (mkjet $MKJET_LAYOUT --orders N F); this machine has $(nproc) cores; two-core runs on cores $TWO."
echo "BIN=$BIN"
for n in $SIZES; do
    f=$DATA/orders-$LAYOUT-$n.mdb
    if [ ! -s "$f" ] || [ "$BIN/mkjet" -nt "$f" ]; then
        "$BIN/mkjet" $MKJET_LAYOUT --orders "$n" "$f" >/dev/null || { echo "mkjet failed for $n rows"; exit 1; }
        settle "$f"
    fi
    size_mb=$(awk -v b="$(stat -c %s "$f")" 'BEGIN { printf "%.1f", b / 1048576 }')
    reps=5
    echo
    echo "== $n rows, $f ($size_mb MB)"
    echo "   F=$f"
    row "" "quarvel" "mdbtools" "speed-up" "command (BIN and F as printed)"

    # A few milliseconds: timed by bench_run itself (the shell's own start of a command costs as
    # much), the best of 50 runs.
    a=$(field wall_ms "$("$BIN/bench_run" 50 "$BIN/jetcat" "$f")")
    LIST_MS[$n]=$a
    b=-; [ $have_mdb = 1 ] && b=$(field wall_ms "$("$BIN/bench_run" 50 mdb-tables "$f")")
    row "tables listed, process (ms)" "$a" "$b" "$(ratio "$a" "$b")" "\$BIN/bench_run 50 \$BIN/jetcat \$F  vs  bench_run 50 mdb-tables \$F"
    o=$("$BIN/bench_engine" tables "$f" 5)
    row "tables listed, in process" "$(field median_ms "$o")" "" "" "\$BIN/bench_engine tables \$F 5   (connection + schema rowset; first run $(field first_ms "$o") ms)"

    o=$("$BIN/bench_engine" open "$f" "$TABLE" 50 5)
    OPEN_MS[$n]=$(field median_ms "$o")
    row "open + first 50 rows (ms)" "${OPEN_MS[$n]}" "" "" "\$BIN/bench_engine open \$F $TABLE 50 5   (median of 5; first run $(field first_ms "$o") ms)"

    read -r a cpu < <(best_wall_cpu "$reps" "$BIN/jetcat" "$f" "$TABLE")
    b=-; [ $have_mdb = 1 ] && b=$(best_ms $(( n >= 1000000 ? 2 : 3 )) mdb-export "$f" "$TABLE")
    EXPORT_MS[$n]=$a; MDB_MS[$n]=$b; EXPORT_CPU[$n]=$cpu
    row "full export (ms)" "$a" "$b" "$(ratio "$a" "$b")" "\$BIN/jetcat \$F $TABLE >/dev/null  vs  mdb-export \$F $TABLE >/dev/null"
    row "full export, CPU (ms)" "$cpu" "" "" "\$BIN/bench_run $reps \$BIN/jetcat \$F $TABLE   (user + system time of every thread, least of $reps: $(per_row "$cpu" "$n") ns a row; $(per_row "$a" "$n") ns wall)"
    if [ $have_taskset = 1 ]; then
        read -r a2 cpu2 < <(best_wall_cpu "$reps" taskset -c "$TWO" "$BIN/jetcat" "$f" "$TABLE")
        EXPORT2_MS[$n]=$a2
        row "full export, 2 cores (ms)" "$a2" "" "" "\$BIN/bench_run $reps taskset -c $TWO \$BIN/jetcat \$F $TABLE   (CPU $cpu2 ms: $(per_row "$cpu2" "$n") ns a row)"
    fi

    o=$("$BIN/bench_engine" threads "$f" "$TABLE" 4)
    c1=$(sed -n 's/^decode+csv threads=1 ms=\([^ ]*\).*/\1/p' <<<"$o"); c4=$(sed -n 's/^decode+csv threads=4 ms=\([^ ]*\).*/\1/p' <<<"$o")
    d1=$(sed -n 's/^decode threads=1 ms=\([^ ]*\).*/\1/p' <<<"$o"); d4=$(sed -n 's/^decode threads=4 ms=\([^ ]*\).*/\1/p' <<<"$o")
    row "rows to CSV, 1 / 4 threads" "$c1 / $c4" "" "" "\$BIN/bench_engine threads \$F $TABLE 4   (in process, no output; decode alone $d1 / $d4 ms)"

    o=$("$BIN/bench_engine" find "$f" "$TABLE" "$CRITERIA" 5)
    FIND_MS[$n]=$(field median_ms "$o")
    row "Find LIKE, no match (ms)" "${FIND_MS[$n]}" "" "" "\$BIN/bench_engine find \$F $TABLE \"$CRITERIA\" 5   (median of 5; found=$(field found "$o"))"
    if [ $have_taskset = 1 ]; then
        o=$(taskset -c "$TWO" "$BIN/bench_engine" find "$f" "$TABLE" "$CRITERIA" 5)
        FIND2_MS[$n]=$(field median_ms "$o")
        row "Find, 2 cores (ms)" "${FIND2_MS[$n]}" "" "" "taskset -c $TWO \$BIN/bench_engine find \$F $TABLE \"$CRITERIA\" 5   (median of 5)"
    fi
    o=$("$BIN/bench_engine" count "$f" "$TABLE" 3)
    COUNT_MS[$n]=$(field whole_ms "$o")
    c2=-; [ $have_taskset = 1 ] && c2=$(field whole_ms "$(taskset -c "$TWO" "$BIN/bench_engine" count "$f" "$TABLE" 3)")
    COUNT2_MS[$n]=$c2
    row "whole count (ms), 2 cores" "${COUNT_MS[$n]} / $c2" "" "" "\$BIN/bench_engine count \$F $TABLE 3   (open to the last row counted, median of 3; $(field found_at_open "$o") rows counted at the open in $(field open_ms "$o") ms; 2 cores: taskset -c $TWO)"

    o=$("$BIN/bench_engine" encrypted "$f" "$TABLE" 3)
    row "export, database key (ms)" "$(field encrypted_ms "$o")" "" "" "\$BIN/bench_engine encrypted \$F $TABLE 3   (the plain file: $(field plain_ms "$o") ms, so $(field ratio "$o")x; same text: $(field same "$o"); peak RSS $(awk -v k="$(field peak_kb "$o")" 'BEGIN { printf "%.1f", k / 1024 }') MB)"

    # The same file under agile encryption (AES-256, SHA-512, 100,000 spins), exported and opened
    # with its password, against the plain file.
    pw=$DATA/bench-password.txt; [ -s "$pw" ] || echo "bench-Pässw0rd" > "$pw"
    fa=$DATA/orders-$n-$LAYOUT-agile.accdb
    if [ ! -s "$fa" ] || [ "$BIN/mkjet" -nt "$fa" ]; then
        MKJET_PASSWORD_FILE=$pw "$BIN/mkjet" --protect agile $MKJET_LAYOUT --orders "$n" "$fa" >/dev/null || { echo "mkjet failed for the agile file of $n rows"; exit 1; }
    fi
    settle "$fa"
    read -r pa _ < <(best_wall_cpu "$reps" "$BIN/jetcat" --csv "$f" "$TABLE")
    read -r ea _ < <(best_wall_cpu "$reps" "$BIN/jetcat" --password-file "$pw" --csv "$fa" "$TABLE")
    row "export, agile AES-256 (ms)" "$ea" "$pa" "$(ratio "$pa" "$ea")" "\$BIN/jetcat --password-file PW --csv \$FA $TABLE  vs  \$BIN/jetcat --csv \$F $TABLE   (encrypted / plain; at most 1.3x)"
    if [ $have_taskset = 1 ]; then
        read -r pa2 _ < <(best_wall_cpu "$reps" taskset -c "$TWO" "$BIN/jetcat" --csv "$f" "$TABLE")
        read -r ea2 _ < <(best_wall_cpu "$reps" taskset -c "$TWO" "$BIN/jetcat" --password-file "$pw" --csv "$fa" "$TABLE")
        row "export, agile, 2 cores (ms)" "$ea2" "$pa2" "$(ratio "$pa2" "$ea2")" "taskset -c $TWO \$BIN/jetcat --password-file PW --csv \$FA $TABLE  vs  the plain file"
    fi
    oa=$(best_ms 5 "$BIN/jetcat" --password-file "$pw" --info "$fa")
    op=$(best_ms 5 "$BIN/jetcat" --info "$f")
    row "open, agile (ms)" "$oa" "$op" "$(ratio "$op" "$oa")" "\$BIN/jetcat --password-file PW --info \$FA  vs  \$BIN/jetcat --info \$F   (process, key derivation included; best of 5; under 100 ms)"

    o=$("$BIN/bench_engine" memory "$f" "$TABLE")
    BEYOND_MB[$n]=$(awk -v k="$(field beyond_file_kb "$o")" 'BEGIN { printf "%.1f", k / 1024 }')
    ANON_MB[$n]=$(awk -v k="$(field anon_kb "$o")" 'BEGIN { printf "%.1f", k / 1024 }')
    peak=$(awk -v k="$(field peak_kb "$o")" 'BEGIN { printf "%.1f", k / 1024 }')
    start=$(awk -v k="$(field start_kb "$o")" 'BEGIN { printf "%.1f", k / 1024 }')
    row "recordset memory (MB)" "${BEYOND_MB[$n]}" "" "" "\$BIN/bench_engine memory \$F $TABLE   (peak RSS $peak MB less the $size_mb MB file; $start MB before opening; anonymous ${ANON_MB[$n]} MB)"

    # A process of its own, so that the first click finds no row index made before.
    o=$("$BIN/bench_browse" "$f" "$TABLE" 5 2>/dev/null)
    FIRST_MS[$n]=$(field first_click_ms "$o"); LATER_MS[$n]=$(field click_ms "$o")
    row "table view, first click (ms)" "${FIRST_MS[$n]}" "" "" "\$BIN/bench_browse \$F $TABLE 5   (click to first paint, headless; the row index is built here)"
    row "table view, later click (ms)" "${LATER_MS[$n]}" "" "" "\$BIN/bench_browse \$F $TABLE 5   (median of 5)"
    if [ $have_taskset = 1 ]; then
        o=$(taskset -c "$TWO" "$BIN/bench_browse" "$f" "$TABLE" 5 2>/dev/null)
        FIRST2_MS[$n]=$(field first_click_ms "$o")
        row "first click, 2 cores (ms)" "${FIRST2_MS[$n]}" "" "" "taskset -c $TWO \$BIN/bench_browse \$F $TABLE 5   (later click $(field click_ms "$o") ms)"
    fi
    best=
    for ((i = 0; i < 3; i++)); do
        o=$(BENCH_LAUNCH_NS=$(date +%s%N) "$BIN/bench_browse" --startup 2>/dev/null)
        t=$(field startup_ms "$o")
        if [ -n "$t" ] && { [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a + 0 < b + 0) }'; }; then best=$t; fi
    done
    START_MS[$n]=${best:-FAILED}
    row "start-up to shown window (ms)" "${START_MS[$n]}" "" "" "BENCH_LAUNCH_NS=\$(date +%s%N) \$BIN/bench_browse --startup   (best of 3; no database is opened at start)"
done

# Many tables: a file of BENCH_TABLES (100,000) small tables, each with a definition page and a data
# page of its own (mkjet --tables), listed, scanned and opened in the window; one table shown.
nt=${BENCH_TABLES:-100000}
ft=$DATA/tables-$nt.mdb
if [ ! -s "$ft" ] || [ "$BIN/mkjet" -nt "$ft" ]; then
    "$BIN/mkjet" --tables "$nt" "$ft" >/dev/null || { echo "mkjet failed for $nt tables"; exit 1; }
    settle "$ft"
fi
ft_mb=$(awk -v b="$(stat -c %s "$ft")" 'BEGIN { printf "%.1f", b / 1048576 }')
echo
echo "== many tables: $nt tables of 2 rows, $ft ($ft_mb MB)"
echo "   F=$ft"
a=$(best_ms 3 "$BIN/jetcat" "$ft")
row "tables listed, process (ms)" "$a" "" "" "\$BIN/jetcat \$F"
SCAN_MS=$(best_ms 3 "$BIN/jetcat" --scan "$ft")
o=$("$BIN/bench_engine" scan "$ft")
SCAN_ROWS_MS=$(field rows_ms "$o")
SCAN_BEYOND_MB=$(awk -v k="$(field beyond_file_kb "$o")" 'BEGIN { printf "%.1f", k / 1024 }')
row "jetcat --scan (ms)" "$SCAN_MS" "" "" "\$BIN/jetcat --scan \$F   (best of 3)"
row "scan in process (ms)" "$(field scan_ms "$o")" "" "" "\$BIN/bench_engine scan \$F   (of which row reads $SCAN_ROWS_MS ms; $(field rows "$o") rows)"
row "scan memory beyond file (MB)" "$SCAN_BEYOND_MB" "" "" "\$BIN/bench_engine scan \$F   (peak RSS $(awk -v k="$(field peak_kb "$o")" 'BEGIN { printf "%.1f", k / 1024 }') MB less the file)"
mid=$(printf 'T%06d' $(( nt / 2 )))
o=$("$BIN/bench_browse" "$ft" "$mid" 1 2>/dev/null)
WIN_OPEN_MS=$(field open_ms "$o"); WIN_CLICK_MS=$(field first_click_ms "$o")
WIN_PEAK_MB=$(awk -v k="$(field peak_kb "$o")" 'BEGIN { printf "%.1f", k / 1024 }')
row "window: open and list (ms)" "$WIN_OPEN_MS" "" "" "\$BIN/bench_browse \$F $mid 1   (File > Open until the tree has painted; $(field tables "$o") tables)"
row "window: show a table (ms)" "$WIN_CLICK_MS" "" "" "\$BIN/bench_browse \$F $mid 1   (first click on $mid to first paint)"
row "window: peak memory (MB)" "$WIN_PEAK_MB" "" "" "\$BIN/bench_browse \$F $mid 1   (peak RSS, the mapped pages read included)"

# One line a size.
echo
echo "== per size: first click and later click (ms), memory beyond the map (MB), export (ms) against"
echo "   mdb-export (ms), start-up (ms)"
echo "   and on two cores (cores $TWO): first click and export (ms); the export's CPU time a row (ns)"
printf '  %10s %12s %12s %12s %10s %12s %9s %10s %10s %10s %10s\n' rows "first click" "later click" "beyond map" export mdb-export speed-up start-up "click 2c" "export 2c" "CPU/row"
for n in $SIZES; do
    printf '  %10s %12s %12s %12s %10s %12s %9s %10s %10s %10s %10s\n' "$n" "${FIRST_MS[$n]}" "${LATER_MS[$n]}" "${BEYOND_MB[$n]}" \
        "${EXPORT_MS[$n]}" "${MDB_MS[$n]}" "$(ratio "${EXPORT_MS[$n]}" "${MDB_MS[$n]}")" "${START_MS[$n]}" \
        "${FIRST2_MS[$n]:--}" "${EXPORT2_MS[$n]:--}" "$(per_row "${EXPORT_CPU[$n]}" "$n")"
done

# Cost per row across the sizes: flat figures mean linear cost.
echo
echo "== cost per row (ns), per size: $SIZES"
for what in EXPORT_MS EXPORT_CPU OPEN_MS FIND_MS; do
    line=""
    for n in $SIZES; do
        declare -n m=$what
        line="$line $(awk -v ms="${m[$n]}" -v n="$n" 'BEGIN { if (ms == "" || ms == "FAILED") print "-"; else printf "%.0f", ms * 1e6 / n }')"
        unset -n m
    done
    printf '  %-12s %s\n' "$what" "$line"
done

# The targets set for 1,000,000 rows, at that size (or the largest one run); the table view's
# targets hold at any size, so they are checked at the largest.
big=${SIZES##* }
for n in $SIZES; do [ "$n" = 1000000 ] && big=1000000; done
largest=${SIZES##* }
echo
echo "== targets (set for 1,000,000 rows), at $big rows"
check() { if awk -v x="$2" -v t="$3" -v op="$4" 'BEGIN { exit !((op == "<" && x + 0 < t + 0) || (op == ">=" && x + 0 >= t + 0)) }'; then echo "  met     $1: $2 (target $4 $3)"; else echo "  MISSED  $1: $2 (target $4 $3)"; fi; }
[ "${MDB_MS[$big]}" != "-" ] && check "export speed-up over mdb-export" "$(awk -v a="${EXPORT_MS[$big]}" -v b="${MDB_MS[$big]}" 'BEGIN { printf "%.1f", b / a }')" 20 ">="
check "open + first 50 rows, ms" "${OPEN_MS[$big]}" 50 "<"
# jetcat FILE starts as a shell's tools do: the process, the libraries it links and the list.
small=${SIZES%% *}
check "jetcat FILE, process, at $small rows, ms" "${LIST_MS[$small]}" 10 "<"
check "full Find, ms" "${FIND_MS[$big]}" 200 "<"
check "recordset beyond the mapped file, MB" "${BEYOND_MB[$big]}" 32 "<"
echo "== targets at any size, at $largest rows"
check "table view, first click, ms" "${FIRST_MS[$largest]}" 50 "<"
[ -n "${FIRST2_MS[$largest]:-}" ] && check "table view, first click on 2 cores, ms" "${FIRST2_MS[$largest]}" 80 "<"
check "table view, later click, ms" "${LATER_MS[$largest]}" 20 "<"
echo "== targets for $nt tables"
check "window: open, list and show, ms" "$(awk -v a="$WIN_OPEN_MS" -v b="$WIN_CLICK_MS" 'BEGIN { printf "%.1f", a + b }')" 2000 "<"
check "jetcat --scan less its row reads, ms" "$(awk -v a="$SCAN_MS" -v b="$SCAN_ROWS_MS" 'BEGIN { printf "%.1f", a - b }')" 2000 "<"
check "scan memory beyond the file, MB" "$SCAN_BEYOND_MB" 256 "<"
check "window: peak memory, MB" "$WIN_PEAK_MB" "$(awk -v b="$ft_mb" 'BEGIN { printf "%.1f", 256 + b }')" "<"
if [ "$largest" -ge 10000000 ]; then
    echo "== targets set for 10,000,000 rows, at $largest rows"
    check "recordset beyond the mapped file, MB" "${BEYOND_MB[$largest]}" 40 "<"
    [ "${MDB_MS[$largest]}" != "-" ] && check "export speed-up over mdb-export" "$(awk -v a="${EXPORT_MS[$largest]}" -v b="${MDB_MS[$largest]}" 'BEGIN { printf "%.1f", b / a }')" 30 ">="
    [ -n "${EXPORT2_MS[$largest]:-}" ] && check "export on 2 cores, ms" "${EXPORT2_MS[$largest]}" $(( largest * 12 / 100000 )) "<"
    check "full Find, ms (200 ms a 10,000,000 rows)" "${FIND_MS[$largest]}" $(( largest / 50000 )) "<"
    [ -n "${FIND2_MS[$largest]:-}" ] && check "full Find on 2 cores, ms (500 ms a 10,000,000 rows)" "${FIND2_MS[$largest]}" $(( largest / 20000 )) "<"
    [ "${COUNT2_MS[$largest]}" != "-" ] && check "whole count on 2 cores, ms (1 s at 18,000,000 rows)" "${COUNT2_MS[$largest]}" $(( largest / 18000 )) "<"
fi

# The whole file into SQLite, against the mdbtools pipeline and SQLite's own floor.
bash "$(dirname "$0")/sqlite.sh" "$BUILD"

# The whole file as an SQL script for PostgreSQL, MySQL and SQLite, against --sqlite and mdb-export -I.
bash "$(dirname "$0")/dump.sh" "$BUILD"

# The viewer's own benchmarks on the same files: click-to-first-paint of the table view, then
# File > Export against jetcat with Find over the whole table, and printing to PDF.
echo
bash "$(dirname "$0")/browse.sh" "$BUILD"
for b in "bench_export 1000000 5" "bench_print 10000 3"; do
    set -- $b
    echo
    echo "== $1 (command: $BIN/$b)"
    if [ -x "$BIN/$1" ]; then "$BIN"/$b; else echo "  $1 not built"; fi
done
