#!/bin/bash
# Short libFuzzer runs over the engine's scan path (fuzz_scan) and the data-access layer (fuzz_ado).
#   smoke.sh --build SOURCE_DIR FUZZ_BUILD_DIR MKJET CORPUS_DIR
#       configure and build the clang fuzz build in FUZZ_BUILD_DIR (skips, exit 77, without clang),
#       then run it as below
#   smoke.sh --run FUZZ_BIN_DIR WORK_DIR MKJET CORPUS_DIR
#       run each fuzz target in FUZZ_BIN_DIR for its share of FUZZ_SECONDS (default 26) over a seed
#       corpus of fixtures, the corpus's database files and the kept regression cases
# A crash leaves its input in WORK_DIR/<target>/crashes and fails the test.
set -u
mode=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
seconds=${FUZZ_SECONDS:-26}

if [ "$mode" = --build ]; then
    src=$1 bdir=$2 mkjet=$3 corpus=$4
    if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
        echo "clang not installed: no fuzz build"; exit 77
    fi
    mkdir -p "$bdir"
    if [ ! -f "$bdir/CMakeCache.txt" ]; then
        CC=clang CXX=clang++ cmake -S "$src" -B "$bdir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_FUZZ=ON \
            -DQUARVEL_CORPUS_DIR="$corpus" >"$bdir/configure.log" 2>&1 \
            || { cat "$bdir/configure.log"; echo "fuzz build: configure failed"; exit 1; }
    fi
    cmake --build "$bdir" -j 2 --target fuzz_scan >"$bdir/build.log" 2>&1 \
        || { tail -40 "$bdir/build.log"; echo "fuzz build: build failed"; exit 1; }
    cmake --build "$bdir" -j 2 --target fuzz_ado >>"$bdir/build.log" 2>&1 \
        || echo "fuzz build: no fuzz_ado (the data-access layer did not build); the engine alone is fuzzed"
    exec bash "$0" --run "$bdir/tests" "$bdir/fuzz-run" "$mkjet" "$corpus"
fi

bindir=$1 work=$2 mkjet=$3 corpus=$4
[ -x "$bindir/fuzz_scan" ] || { echo "no fuzz target in $bindir"; exit 1; }
seeds=$work/seeds
mkdir -p "$seeds"
if [ -x "$mkjet" ]; then
    "$mkjet" --orders 300 "$seeds/orders300.mdb" >/dev/null 2>&1 || true
    for d in "$here"/../robust/fixtures/*.txt; do
        [ -f "$d" ] && { "$mkjet" "$d" "$seeds/$(basename "$d" .txt).mdb" >/dev/null 2>&1 || true; }
    done
fi
# The corpus's files are linked, never copied.
if [ -d "$corpus" ]; then
    for f in "$corpus"/*.mdb "$corpus"/*.accdb; do
        [ -f "$f" ] && ln -sf "$f" "$seeds/$(basename "$f")"
    done
fi
for f in "$here"/../robust/regressions/*.mdb "$here"/../robust/regressions/*.accdb; do
    [ -f "$f" ] && ln -sf "$f" "$seeds/$(basename "$f")"
done

targets="fuzz_scan"
[ -x "$bindir/fuzz_ado" ] && targets="fuzz_scan fuzz_ado"
n=$(echo $targets | wc -w)
share=$(( seconds / n ))
failed=0
for t in $targets; do
    mkdir -p "$work/$t/found" "$work/$t/crashes"
    echo "== $t: $share s over $(ls "$seeds" | wc -l) seed files; new inputs in $work/$t/found"
    # -timeout (seconds of wall clock for one input) only guards against a hang: far beyond what
    # an input takes on a busy machine.
    "$bindir/$t" -max_total_time="$share" -max_len=600000 -timeout=120 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/$t/crashes/" "$work/$t/found" "$seeds" >"$work/$t/log.txt" 2>&1
    rc=$?
    grep -E "^(INFO: seed corpus|Done|stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added|stat::peak_rss_mb)" "$work/$t/log.txt"
    if [ "$rc" -ne 0 ]; then
        failed=1
        grep -B2 -A30 -E "ERROR|runtime error|deadly signal|Test unit written" "$work/$t/log.txt" | head -80
        echo "FUZZ FAILURE in $t: inputs in $work/$t/crashes:"; ls -l "$work/$t/crashes"
    fi
done
[ "$failed" = 0 ] && echo "fuzz runs clean"
exit $failed
