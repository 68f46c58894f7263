#!/usr/bin/env bash
# Rendering speed of a ten-minute song, and the time from asking playback to
# start until the first samples reach the sink. $1 is the bin folder.
set -euo pipefail
bin=${1:?usage: sound/bench/run.sh BIN_FOLDER}
"$bin/bench_render"
if [ -x "$bin/bench_playback_start" ]; then
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bin/bench_playback_start"
else
    echo "bench_playback_start not built (the editor's libraries are off)"
fi
