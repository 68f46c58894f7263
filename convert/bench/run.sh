#!/usr/bin/env bash
# The MIDI import of a large type-1 file (16 tracks) against libsmf's own load
# of the same bytes, as a ratio, and the song's memory; at two sizes, best of
# five runs each inside one process. Usage: convert/bench/run.sh BIN_DIR
set -euo pipefail
bin=${1:?usage: run.sh BIN_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for notes in 4000 16000; do
    "$bin/make_big_midi" "$work/big$notes.mid" "$notes"
    "$bin/bench_midi_import" "$work/big$notes.mid" 5
done
