#!/usr/bin/env bash
# The music window on a song of 10,000 lines (200 modules of 50, most of
# them dropped as the game plays the export; goal: a line committed to the
# picture made again and painted under 50 ms) and on one of 100,000.
# Usage: editor/bench/music.sh BIN_DIR
set -euo pipefail
bin=${1:?usage: music.sh BIN_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

for size in "200 50" "2000 50"; do
    set -- $size
    "$bin/make_big_song" "$work/song.orl" "$1" "$2"
    echo "song of $(($1 * $2)) lines ($1 modules of $2), best and median of 5, ms:"
    "$bin/bench_editor_music" "$work/song.orl" 5 2>/dev/null | sed 's/^/  /'
done
