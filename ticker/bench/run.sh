#!/usr/bin/env bash
# Times the ticker on large inputs against cp of the file it wrote; prints bytes written, both
# wall times (best of several runs), their ratio and the ticker's peak memory.
# Usage: ticker/bench/run.sh BIN-FOLDER
set -euo pipefail
bin=${1:?usage: run.sh BIN-FOLDER}
ticker="$bin/ticker"
[ -x "$ticker" ] || { echo "no ticker in $bin" >&2; exit 1; }
runs=${TICKER_BENCH_RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A message of exactly n characters: words of nine letters, each followed by its one space.
message() { awk -v n="$1" 'BEGIN { for (i = 0; i < n / 10; i++) printf "%s\n", "tickertxt" }'; }

now() { date +%s%N; }

# Best wall time in seconds of running "$@" $runs times, each writing the file $1 anew (it is
# removed first, so that no run pays for freeing the previous one).
best_of() {
    local target=$1 best="" start end t
    shift
    for _ in $(seq "$runs"); do
        rm -f "$target"
        start=$(now); "$@"; end=$(now)
        t=$((end - start))
        if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
    done
    awk -v ns="$best" 'BEGIN { printf "%.4f", ns / 1e9 }'
}

peak_kb() {
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
    else
        echo "?"
    fi
}

printf '%-34s %12s %10s %10s %7s %10s\n' case bytes ticker_s cp_s ratio peak_MB
bench_case() { # label, characters, fields after the end marker
    local label=$1 chars=$2 fields=$3
    local input="$work/in.txt"
    { message "$chars"; echo "<~> $fields"; } >"$input"
    local t_ticker t_cp bytes kb
    t_ticker=$(best_of "$input.tik" "$ticker" "$input")
    bytes=$(stat -c %s "$input.tik")
    t_cp=$(best_of "$work/copy.tik" cp "$input.tik" "$work/copy.tik")
    rm -f "$input.tik"
    kb=$(peak_kb "$ticker" "$input")
    awk -v l="$label" -v b="$bytes" -v t="$t_ticker" -v c="$t_cp" -v k="$kb" 'BEGIN {
        printf "%-34s %12d %10.4f %10.4f %7.2f %10s\n", l, b, t, c, (c > 0 ? t / c : 0),
               (k == "?" ? "?" : sprintf("%.1f", k / 1024)) }'
    rm -f "$input.tik" "$work/copy.tik"
}

bench_case "1: 1,000,000 chars, w80, type 0" 1000000 "80 0"
bench_case "2: 1,000 chars, w80, type 9 P1e5" 1000 "80 9 100000"
bench_case "3: 1,000 chars, w80, type 10 P1e5" 1000 "80 10 100000"
bench_case "4: 400 chars, type 8" 400 "1 8"
bench_case "5: 100,000 chars, w40, type 7" 100000 "40 7"
