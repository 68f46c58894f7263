#!/usr/bin/env bash
# The replace-on-commit writer against dd of the same bytes: a new file and the replacement of
# an existing one, at two sizes. Prints the best wall time of several runs of each, the
# writer's ratio to dd with and without conv=fsync, and the writer's peak memory.
# Usage: fileio/bench/run.sh BIN-FOLDER
set -euo pipefail
bin=${1:?usage: run.sh BIN-FOLDER}
writer="$bin/bench_replace"
[ -x "$writer" ] || { echo "no bench_replace in $bin" >&2; exit 1; }
runs=${FILEIO_BENCH_RUNS:-5}
# Beside the build by default: the temporary folder may be a RAM disk, where syncs cost nothing.
work=$(mktemp -d "${FILEIO_BENCH_DIR:-$bin}/fileio-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }

# Best wall time in seconds of "$@" over $runs runs. Before each run the output $2 is removed
# (mode "new") or written afresh from the source (mode "existing"), then the disk is synced,
# so that no run pays for an earlier one's writing.
best_of() {
    local mode=$1 target=$2 best="" start end t
    shift 2
    for _ in $(seq "$runs"); do
        rm -f "$target"
        [ "$mode" = existing ] && cp "$work/source" "$target"
        sync
        start=$(now); "$@"; end=$(now)
        t=$((end - start))
        if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
    done
    awk -v ns="$best" 'BEGIN { printf "%.4f", ns / 1e9 }'
}

peak_mb() {
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1 | awk '{ printf "%.1f", $1 / 1024 }'
    else
        echo "?"
    fi
}

printf '%-10s %12s %10s %9s %14s %8s %14s %8s\n' \
    case bytes writer_s dd_s dd_fsync_s ratio ratio_fsync peak_MB
bench_case() { # mode, bytes
    local mode=$1 bytes=$2 out="$work/out"
    "$writer" "$work/source" "$bytes"
    local t_writer t_dd t_sync mb
    t_writer=$(best_of "$mode" "$out" "$writer" "$out" "$bytes")
    t_dd=$(best_of "$mode" "$out" dd if="$work/source" of="$out" bs=1M status=none)
    t_sync=$(best_of "$mode" "$out" dd if="$work/source" of="$out" bs=1M conv=fsync status=none)
    cmp -s "$work/source" "$out" || { echo "dd copy differs" >&2; exit 1; }
    "$writer" "$out" "$bytes"
    cmp -s "$work/source" "$out" || { echo "writer output differs" >&2; exit 1; }
    mb=$(peak_mb "$writer" "$out" "$bytes")
    awk -v m="$mode" -v b="$bytes" -v w="$t_writer" -v d="$t_dd" -v s="$t_sync" -v k="$mb" 'BEGIN {
        printf "%-10s %12d %10.4f %9.4f %14.4f %8.2f %14.2f %8s\n", m, b, w, d, s,
               (d > 0 ? w / d : 0), (s > 0 ? w / s : 0), k }'
    rm -f "$out" "$work/source"
}

bench_case new 8000000
bench_case new 86006794
bench_case existing 8000000
bench_case existing 86006794
