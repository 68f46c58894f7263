#!/usr/bin/env bash
# The batch commands on big songs: Orlano --export against dd bs=1M
# conv=fsync of the same number of bytes, with peak memory, then --analyze
# and --render, each on a song of 500,000 and of 1,000,000 lines (10,000 and
# 20,000 modules of 50 lines) to show how they grow; then where an export's
# time goes (bench_load) and the cost of NewModule on a growing song.
# Times are the best of three runs. Usage: song/bench/run.sh BIN_DIR
set -euo pipefail
bin=${1:?usage: run.sh BIN_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() { # command... ; prints the best wall time of three runs
    local best=""
    for _ in 1 2 3; do
        local s e
        s=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || true
        e=$(date +%s.%N)
        best=$(awk -v a="$s" -v b="$e" -v best="$best" \
            'BEGIN { t = b - a; if (best == "" || t < best) best = t; printf "%.4f", best }')
    done
    echo "$best"
}

peak_mb() { # command... ; prints the peak resident memory in MB
    /usr/bin/time -v "$@" 2>&1 >/dev/null |
        awk -F: '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }'
}

declare -A analyze render
for modules in 10000 20000; do
    lines=$((modules * 50))
    song="$work/song$modules.orl"
    "$bin/make_big_song" "$song" "$modules" 50
    size=$(stat -c %s "$song")
    export_s=$(seconds "$bin/Orlano" --export "$song" "$work/out.txt")
    dd_s=$(seconds dd if="$song" of="$work/copy.orl" bs=1M conv=fsync status=none)
    export_mb=$(peak_mb "$bin/Orlano" --export "$song" "$work/out.txt")
    awk -v l="$lines" -v b="$size" -v e="$export_s" -v d="$dd_s" -v m="$export_mb" \
        -v o="$(stat -c %s "$work/out.txt")" 'BEGIN {
        printf "%d lines, %d bytes: Orlano --export %.3f s (peak %s MB, %d bytes out)   ", l, b, e, m, o
        printf "dd bs=1M conv=fsync %.3f s   ratio %.2f (goal <= 3)\n", d, e / d }'
    analyze[$modules]=$(seconds "$bin/Orlano" --analyze "$song")
    render[$modules]=$(seconds "$bin/Orlano" --render "$song" "$work/out.wav")
    status=0
    "$bin/Orlano" --render "$song" "$work/out.wav" >/dev/null 2>"$work/render.err" || status=$?
    printf '%d lines: --analyze %.3f s (peak %s MB)   --render %.3f s (peak %s MB, exit %d%s)\n' \
        "$lines" "${analyze[$modules]}" "$(peak_mb "$bin/Orlano" --analyze "$song")" \
        "${render[$modules]}" "$(peak_mb "$bin/Orlano" --render "$song" "$work/out.wav")" \
        "$status" "$([ "$status" -eq 0 ] || echo ": $(head -c 120 "$work/render.err")")"
done
awk -v a1="${analyze[10000]}" -v a2="${analyze[20000]}" -v r1="${render[10000]}" \
    -v r2="${render[20000]}" 'BEGIN {
    printf "doubling the song: --analyze x%.2f, --render x%.2f (linear is 2, goal <= 2.2)\n",
        a2 / a1, r2 / r1 }'
"$bin/bench_load" "$work/song20000.orl" "$work/out.txt"
"$bin/bench_new_module"
