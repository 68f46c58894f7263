#!/usr/bin/env bash
# The window on a song of 20,000 modules and a million lines, one module of
# them 10,000 lines long: the Load button until the lists are filled and
# painted, beside Orlano --export of the same file; then showing the big
# module and leaving it again, and loading the song over itself. A song of half the size shows how the times
# grow. Then starting playback: F5 (the song) and F6 (its biggest module)
# until the first samples reach the sound device, on a song of 200 modules
# and on the big one. Peak memory comes from /usr/bin/time -v (package "time").
# Usage: editor/bench/run.sh BIN_DIR
set -euo pipefail
bin=${1:?usage: run.sh BIN_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

best_of_three() { # command... ; prints the best wall time in seconds
    local best=""
    for _ in 1 2 3; do
        local s e
        s=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        e=$(date +%s.%N)
        best=$(awk -v a="$s" -v b="$e" -v best="$best" \
            'BEGIN { t = b - a; if (best == "" || t < best) best = t; printf "%.4f", best }')
    done
    echo "$best"
}

window_figures() { # song ; prints "name seconds" lines, best of three runs per figure
    for _ in 1 2 3; do
        /usr/bin/time -v -o "$work/time.txt" "$bin/bench_editor_window" run "$1" 2>/dev/null
    done |
        awk '{ if (!($1 in v) || $2 < v[$1]) v[$1] = $2 } END { for (k in v) print k, v[k] }'
}

peak_mb() { # the peak memory of the last window run, from /usr/bin/time -v (package "time")
    awk -F: '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$work/time.txt"
}

measure() { # modules lines biglines
    local song="$work/song-$1.orl"
    "$bin/bench_editor_window" make "$song" "$1" "$2" "$3"
    local export_s
    export_s=$(best_of_three "$bin/Orlano" --export "$song" "$work/out.txt")
    local figures
    figures=$(window_figures "$song")
    get() { awk -v k="$1" '$1 == k { print $2 }' <<<"$figures"; }
    echo "song: $1 modules, $2 lines (one module of $3), $(stat -c %s "$song") bytes"
    awk -v l="$(get load)" -v p="$(get paint)" -v e="$export_s" \
        'BEGIN { printf "  window load (Load click to lists filled): %.3f s, first paint: %.3f s, together: %.3f s\n", l, p, l + p
                 printf "  Orlano --export: %.3f s   ratio window/export: %.2f (goal <= 2)\n", e, (l + p) / e }'
    awk -v s="$(get show)" -v v="$(get leave)" -v n="$(get shown_lines)" \
        'BEGIN { printf "  show the module of %d lines: %.3f s   leave it (commit %d lines, show another): %.3f s\n", n, s, n, v }'
    awk -v r="$(get reload)" 'BEGIN { printf "  load again over the loaded song (empty the lists, refill, paint): %.3f s\n", r }'
    echo "  peak memory of the window (load, show, leave, load again): $(peak_mb) MB"
    last_load=$(awk -v l="$(get load)" -v p="$(get paint)" 'BEGIN { print l + p }')
}

measure 10000 500000 10000
half=$last_load
measure 20000 1000000 10000
awk -v h="$half" -v f="$last_load" \
    'BEGIN { printf "window load, 20000 modules over 10000: %.2f times (2.00 is linear)\n", f / h }'

playback() { # song label ; five presses of each key, best and median
    local figures
    figures=$("$bin/bench_editor_playback" "$1" 5 2>/dev/null)
    get() { awk -v k="$1" '$1 == k { print $2 }' <<<"$figures"; }
    echo "playback start, $2: F5 plays $(get song_lines) lines, F6 $(get sequence_lines)"
    awk -v kb="$(get f5_key_best)" -v km="$(get f5_key_median)" \
        -v fb="$(get f5_first_best)" -v fm="$(get f5_first_median)" \
        'BEGIN { printf "  F5 to the first samples: %.2f ms (median %.2f); the key held the window %.2f ms (median %.2f)\n", fb * 1000, fm * 1000, kb * 1000, km * 1000 }'
    awk -v kb="$(get f6_key_best)" -v km="$(get f6_key_median)" \
        -v fb="$(get f6_first_best)" -v fm="$(get f6_first_median)" \
        'BEGIN { printf "  F6 to the first samples: %.2f ms (median %.2f); the key held the window %.2f ms (median %.2f)\n", fb * 1000, fm * 1000, kb * 1000, km * 1000 }'
}

echo "playback start: offscreen, fake sound device taking 10 ms of samples every 10 ms"
"$bin/bench_editor_window" make "$work/song-200.orl" 200 4000 20
playback "$work/song-200.orl" "200 modules of 20 lines"
playback "$work/song-20000.orl" "20000 modules, 1000000 lines"

echo "undo history: a hundred steps of each kind, beside the song file (bench_undo_history)"
"$bin/bench_undo_history"
bash "$(dirname "$0")/music.sh" "$bin"
