#!/usr/bin/env bash
# Batch export of a million-line song against cp of the same file, and the
# cost of NewModule on a growing song. Usage: song/bench/run.sh BIN_DIR
set -euo pipefail
bin=${1:?usage: run.sh BIN_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() { # command... ; prints the best wall time of three runs
    local best=""
    for _ in 1 2 3; do
        local s e
        s=$(date +%s.%N)
        "$@" >/dev/null
        e=$(date +%s.%N)
        best=$(awk -v a="$s" -v b="$e" -v best="$best" \
            'BEGIN { t = b - a; if (best == "" || t < best) best = t; printf "%.4f", best }')
    done
    echo "$best"
}

"$bin/make_big_song" "$work/big.orl" 20000 50
size=$(stat -c %s "$work/big.orl")
export_s=$(seconds "$bin/Orlano" --export "$work/big.orl" "$work/big.txt")
cp_s=$(seconds cp "$work/big.orl" "$work/copy.orl")
echo "song file: 20000 modules, 1000000 lines, $size bytes; export $(stat -c %s "$work/big.txt") bytes"
awk -v e="$export_s" -v c="$cp_s" \
    'BEGIN { printf "Orlano --export: %.3f s   cp: %.3f s   ratio: %.2f (goal <= 3)\n", e, c, e / c }'
"$bin/bench_new_module"
