#!/usr/bin/env bash
# The picture of big songs: the layout and redraw of a 10,000-line song
# (goal: a redraw, layout included, under 50 ms) and the whole Orlano --plot
# process on a 100,000-line song (goal: under a second), PNG and SVG, as
# written and --as-game. Times are the best of three runs of the process.
# Usage: plot/bench/run.sh BIN_DIR
set -euo pipefail
bin=${1:?usage: run.sh BIN_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() { # command... ; prints the best wall time of three runs
    local best=""
    for _ in 1 2 3; do
        local s e
        s=$(date +%s.%N)
        "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
        e=$(date +%s.%N)
        best=$(awk -v a="$s" -v b="$e" -v best="$best" \
            'BEGIN { t = b - a; if (best == "" || t < best) best = t; printf "%.3f", best }')
    done
    echo "$best"
}

"$bin/make_big_song" "$work/10k.orl" 200 50
"$bin/make_big_song" "$work/100k.orl" 2000 50
echo "10,000 lines (200 modules x 50), bench_plot:"
"$bin/bench_plot" "$work/10k.orl" 1600 | sed 's/^/  /'
echo "100,000 lines (2,000 modules x 50), bench_plot:"
"$bin/bench_plot" "$work/100k.orl" 1600 | sed 's/^/  /'
echo "Orlano --plot of the 100,000-line song, whole process (goal under 1 s):"
for args in "out.png" "out.svg" "out.png --as-game" "out.svg --as-game"; do
    set -- $args
    out=$1; shift
    t=$(seconds "$bin/Orlano" --plot "$work/100k.orl" "$work/$out" "$@")
    size=$(stat -c %s "$work/$out")
    echo "  $out $*: $t s, $size bytes"
done
