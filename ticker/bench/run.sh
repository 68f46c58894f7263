#!/usr/bin/env bash
# Times the ticker on large inputs against copies of the file it wrote: dd bs=1M conv=fsync,
# which flushes to disk as the ticker's writer does, and cp, which does not. Prints the bytes
# written, the ticker's time writing a new output and replacing an existing one, both copies'
# times, the ratios to dd (best of several runs each) and the ticker's peak memory.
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

# Best wall time in seconds of running "$@" $runs times, each writing the file $2. With mode
# "new" it is removed first, so that no run pays for freeing the previous one; with "replace"
# each run replaces the output of the run before.
best_of() {
    local mode=$1 target=$2 best="" start end t
    shift 2
    if [ "$mode" = replace ]; then "$@"; fi
    for _ in $(seq "$runs"); do
        if [ "$mode" = new ]; then rm -f "$target"; fi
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

printf '%-34s %10s %8s %8s %8s %8s %6s %6s %6s %7s\n' case bytes new_s repl_s dd_s cp_s new/dd \
    repl/dd new/cp peak_MB
bench_case() { # label, characters, fields after the end marker
    local label=$1 chars=$2 fields=$3
    local input="$work/in.txt"
    { message "$chars"; echo "<~> $fields"; } >"$input"
    local t_new t_replace t_dd t_cp bytes kb
    t_new=$(best_of new "$input.tik" "$ticker" "$input")
    t_replace=$(best_of replace "$input.tik" "$ticker" "$input")
    bytes=$(stat -c %s "$input.tik")
    t_dd=$(best_of new "$work/copy.tik" dd if="$input.tik" of="$work/copy.tik" bs=1M conv=fsync \
        status=none)
    t_cp=$(best_of new "$work/copy.tik" cp "$input.tik" "$work/copy.tik")
    rm -f "$input.tik"
    kb=$(peak_kb "$ticker" "$input")
    awk -v l="$label" -v b="$bytes" -v n="$t_new" -v r="$t_replace" -v d="$t_dd" -v c="$t_cp" \
        -v k="$kb" 'BEGIN {
        printf "%-34s %10d %8.4f %8.4f %8.4f %8.4f %6.2f %6.2f %6.2f %7s\n", l, b, n, r, d, c,
               (d > 0 ? n / d : 0), (d > 0 ? r / d : 0), (c > 0 ? n / c : 0),
               (k == "?" ? "?" : sprintf("%.1f", k / 1024)) }'
    rm -f "$input.tik" "$work/copy.tik"
}

bench_case "1: 1,000,000 chars, w80, type 0" 1000000 "80 0"
bench_case "2: 1,000 chars, w80, type 9 P1e5" 1000 "80 9 100000"
bench_case "3: 1,000 chars, w80, type 10 P1e5" 1000 "80 10 100000"
bench_case "4: 400 chars, type 8" 400 "1 8"
bench_case "5: 100,000 chars, w40, type 7" 100000 "40 7"
