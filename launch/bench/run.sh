#!/usr/bin/env bash
# Start-up of the batch commands: Orlano --export of a small song (10
# modules) and of a larger one (1,000 modules), beside a C++ hello world
# built here with the same compiler, and the same export run by the window
# program (which loads the window toolkit). Best of 20 runs each, timed by
# bench_startup; the libraries each program loads (LD_DEBUG=libs) and peak
# memory (/usr/bin/time -v). Usage: launch/bench/run.sh BIN_DIR
set -euo pipefail
bin=${1:?usage: run.sh BIN_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
runs=20

cat >"$work/hello.cpp" <<'CPP'
#include <iostream>
int main() { std::cout << "hello, world\n"; }
CPP
"${CXX:-c++}" -O2 -o "$work/hello" "$work/hello.cpp"

best() { "$bin/bench_startup" "$runs" "$@" | awk '{ print $2 }'; }
libraries() { LD_DEBUG=libs "$@" 2>&1 >/dev/null | grep -c 'calling init:' || true; }
qt_libraries() { LD_DEBUG=libs "$@" 2>&1 >/dev/null | grep 'calling init:' | grep -c 'libQt' || true; }
peak_kb() {
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident/ { gsub(/ /, "", $2); print $2 }'
    else
        echo "?"
    fi
}

hello=$(best "$work/hello")
echo "C++ hello world: $(awk -v t="$hello" 'BEGIN { printf "%.2f ms", t * 1000 }'), $(libraries "$work/hello") libraries, peak $(peak_kb "$work/hello") kB"
for modules in 10 1000; do
    song="$work/song-$modules.orl"
    "$bin/make_big_song" "$song" "$modules" 5
    orlano=$(best "$bin/Orlano" --export "$song" "$work/out.txt")
    goal=""
    [ "$modules" -eq 10 ] && goal=" (goal <= 2)"
    echo "Orlano --export, $modules modules of 5 lines ($(stat -c %s "$song") bytes):" \
        "$(awk -v t="$orlano" -v h="$hello" -v g="$goal" 'BEGIN { printf "%.2f ms, %.2f times hello world%s", t * 1000, t / h, g }'),"\
        "$(libraries "$bin/Orlano" --export "$song" "$work/out.txt") libraries ($(qt_libraries "$bin/Orlano" --export "$song" "$work/out.txt") of Qt)," \
        "peak $(peak_kb "$bin/Orlano" --export "$song" "$work/out.txt") kB"
    if [ -x "$bin/orlano-window" ]; then
        window=$(best "$bin/orlano-window" --export "$song" "$work/out.txt")
        echo "  the same run by orlano-window:" \
            "$(awk -v t="$window" -v h="$hello" 'BEGIN { printf "%.2f ms, %.2f times hello world", t * 1000, t / h }'),"\
            "$(libraries "$bin/orlano-window" --export "$song" "$work/out.txt") libraries ($(qt_libraries "$bin/orlano-window" --export "$song" "$work/out.txt") of Qt)"
    fi
done
help=$(best "$bin/Orlano" --help)
echo "Orlano --help: $(awk -v t="$help" -v h="$hello" 'BEGIN { printf "%.2f ms, %.2f times hello world", t * 1000, t / h }')"
