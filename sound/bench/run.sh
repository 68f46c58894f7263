#!/usr/bin/env bash
# Rendering speed against real time, the peak memory of a streamed render for
# a ten-minute and a one-hour song (the library's, and Orlano --render's when
# the editor is built), and the time from asking playback to start until the
# first samples reach the sink. $1 is the bin folder.
set -euo pipefail
bin=${1:?usage: sound/bench/run.sh BIN_FOLDER}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/bench_render" "$work/table.wav"

# Peak resident memory in MB of "$@", from /usr/bin/time -v (package "time").
peak_mb() {
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -v "$@" 2>&1 >/dev/null |
            awk -F: '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }'
    else
        echo "?"
    fi
}

seconds() { # command... ; the best wall time of three runs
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

for minutes in 10 60; do
    echo "streamed render as written, $minutes minutes: peak $(peak_mb "$bin/bench_render" --once \
        "$minutes" "$work/once.wav") MB (goal under 16 MB for 60 minutes), WAV $(stat -c %s \
        "$work/once.wav") bytes"
done

if [ -x "$bin/Orlano" ]; then
    for minutes in 10 60; do
        "$bin/bench_render" --song "$minutes" "$work/song.orl"
        t=$(seconds "$bin/Orlano" --render "$work/song.orl" "$work/song.wav")
        audio=$(awk -v m="$minutes" 'BEGIN { print m * 60 }')
        echo "Orlano --render, $minutes minutes: $t s, 1/$(awk -v a="$audio" -v t="$t" \
            'BEGIN { printf "%.0f", a / t }') of real time, peak $(peak_mb "$bin/Orlano" \
            --render "$work/song.orl" "$work/song.wav") MB"
    done
    QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bin/bench_playback_start"
else
    echo "Orlano and bench_playback_start not built (the editor's libraries are off)"
fi
