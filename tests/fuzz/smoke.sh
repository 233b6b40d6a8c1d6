#!/bin/bash
# Short libFuzzer run over the engine's scan path.
#   smoke.sh --build SOURCE_DIR FUZZ_BUILD_DIR MKJET CORPUS_DIR
#       configure and build the clang fuzz build in FUZZ_BUILD_DIR (skips, exit 77, without clang),
#       then run it as below
#   smoke.sh --run FUZZ_SCAN WORK_DIR MKJET CORPUS_DIR
#       run FUZZ_SCAN for FUZZ_SECONDS (default 25) over a seed corpus of fixtures, the corpus's
#       database files and the kept regression cases
# A crash leaves its input in WORK_DIR/crashes and fails the test.
set -u
mode=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
seconds=${FUZZ_SECONDS:-25}

if [ "$mode" = --build ]; then
    src=$1 bdir=$2 mkjet=$3 corpus=$4
    if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
        echo "clang not installed: no fuzz build"; exit 77
    fi
    if [ ! -f "$bdir/CMakeCache.txt" ]; then
        CC=clang CXX=clang++ cmake -S "$src" -B "$bdir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_FUZZ=ON \
            -DQUARVEL_CORPUS_DIR="$corpus" >"$bdir.configure.log" 2>&1 \
            || { cat "$bdir.configure.log"; echo "fuzz build: configure failed"; exit 1; }
    fi
    cmake --build "$bdir" -j 2 --target fuzz_scan >"$bdir.build.log" 2>&1 \
        || { tail -40 "$bdir.build.log"; echo "fuzz build: build failed"; exit 1; }
    exec bash "$0" --run "$bdir/tests/fuzz_scan" "$bdir/fuzz-run" "$mkjet" "$corpus"
fi

fuzzer=$1 work=$2 mkjet=$3 corpus=$4
[ -x "$fuzzer" ] || { echo "no fuzz target at $fuzzer"; exit 1; }
mkdir -p "$work/seeds" "$work/found" "$work/crashes"
seeds=$work/seeds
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
n=$(ls "$seeds" | wc -l)
echo "fuzzing for $seconds s over $n seed files; new inputs in $work/found"
"$fuzzer" -max_total_time="$seconds" -max_len=600000 -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/crashes/" "$work/found" "$seeds" 2>&1 | tail -60
rc=${PIPESTATUS[0]}
if [ "$rc" -ne 0 ]; then
    echo "FUZZ FAILURE: inputs in $work/crashes:"; ls -l "$work/crashes"
    exit 1
fi
echo "fuzz run clean"
