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

# The listening commands on songs whose export is far longer than their file:
# one 1,000-line module named N times by the song order, and the benchmark
# song of M modules of 50 lines. Each figure is one run: wall time and peak
# memory from /usr/bin/time; the reports go to /dev/null.
hostile() { # ENTRIES FILE
    {
        printf '%s\r\n' "$1"
        awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "1 "; printf "\r\n" }'
        printf '1\r\n1000 1\r\n'
        awk 'BEGIN { for (i = 0; i < 1000; i++) printf "#PLAY tcdefgab ~!\r\n" }'
    } >"$2"
}
measure() { # LABEL COMMAND...
    local label=$1
    shift
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1 || true
        # The last line holds the figures; a failing command's status comes before.
        awk -v l="$label" 'END { printf "%-58s %8.2f s  peak %7.1f MB\n", l, $1, $2 / 1024 }' \
            "$work/time.txt"
    else
        echo "$label: /usr/bin/time missing (package time)"
    fi
}
if [ -x "$bin/Orlano" ] && [ -x "$bin/make_big_song" ]; then
    for entries in 100000 200000; do
        hostile "$entries" "$work/hostile.orl"
        lines=$((entries * 1000))
        what="$entries entries x 1,000 lines ($lines lines, $(stat -c %s "$work/hostile.orl") bytes)"
        measure "--render, $what" "$bin/Orlano" --render "$work/hostile.orl" "$work/h.wav"
        measure "--render --as-game, $what" "$bin/Orlano" --render "$work/hostile.orl" \
            "$work/h.wav" --as-game
    done
    # --analyze tells every dropped line: these sizes keep its report to minutes.
    for entries in 10000 20000; do
        hostile "$entries" "$work/hostile.orl"
        measure "--analyze, $entries entries x 1,000 lines" "$bin/Orlano" --analyze \
            "$work/hostile.orl"
    done
    for modules in 10000 20000; do
        "$bin/make_big_song" "$work/big.orl" "$modules" 50
        what="$modules modules x 50 lines ($((modules * 50)) lines)"
        measure "--analyze, $what" "$bin/Orlano" --analyze "$work/big.orl"
        measure "--render, $what" "$bin/Orlano" --render "$work/big.orl" "$work/b.wav"
        measure "--render --as-game, $what" "$bin/Orlano" --render "$work/big.orl" \
            "$work/b.wav" --as-game
    done
    rm -f "$work/h.wav" "$work/b.wav"
fi

