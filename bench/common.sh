#!/bin/bash
# What the benchmark scripts share (sourced, not run): timing a shell command, reading the
# "key=value" figures of a probe, and printing a row, a ratio and a goal met or missed.
# Before each timed run best_ms removes the files named in the array CLEAN (the run's outputs).

# Milliseconds of the fastest of N runs of a shell command.
best_ms() {
    local n=$1 cmd=$2 best= t0 t1 d
    for ((i = 0; i < n; i++)); do
        rm -f "${CLEAN[@]}"
        t0=$(date +%s%N)
        bash -c "$cmd" >/dev/null 2>&1 || { echo "FAILED"; return; }
        t1=$(date +%s%N)
        d=$(( (t1 - t0) / 1000 ))
        if [ -z "$best" ] || [ "$d" -lt "$best" ]; then best=$d; fi
    done
    awk -v us="$best" 'BEGIN { printf "%.1f", us / 1000 }'
}
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b != "FAILED" && b != "-") printf "%.2fx", b / a; else print "-" }'; }
check() { if awk -v x="$2" -v t="$3" 'BEGIN { exit !(x != "" && x != "-" && x + 0 <= t + 0) }'; then echo "  met     $1: $2 (goal <= $3)"; else echo "  MISSED  $1: $2 (goal <= $3)"; fi; }
row() { printf '  %-34s %12s   %s\n' "$@"; }
