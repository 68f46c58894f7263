#!/usr/bin/env bash
# One entry point for every developer task; see README.md.
#   deps | build | run [ARGS] | test | sanitize | tsan | fuzz [SECONDS] | bench | lint | format
#   | format-check | package | windows
# (.ci/run is what CI runs: format-check, then test, lint, package and its installed check,
# windows, sanitize, tsan and fuzz 30 with ORLANO_WERROR=ON.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)
# Warnings stop the build only where the caller asks for it (CI sets ORLANO_WERROR=ON).
werror=${ORLANO_WERROR:-OFF}

# What building and testing need (acl: setfacl and getfacl for the tests that ACLs survive a
# replaced file; rsvg-convert, in librsvg2-bin, renders the icon's PNGs); the fuzz build needs
# clang and its runtime on top.
packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev
          qt6-base-dev qt6-multimedia-dev qt6-svg-dev libgl-dev sox acl libsmf-dev librsvg2-bin)
fuzz_packages=(clang libclang-rt-14-dev)
# The lint runs clang-tidy 14, whose checks .clang-tidy names.
lint_packages=(clang-tidy-14)
# The thread sanitizer's runtime for g++.
tsan_packages=(libtsan2)
# The benchmarks read peak memory from GNU time.
bench_packages=(time)
# The package's checkers, and what tools/package-check.sh needs to open the installed editor
# on a virtual X server and see its window.
package_packages=(desktop-file-utils appstream lintian xvfb x11-utils xdotool)
# The Windows cross-build: MinGW-w64, and Wine to run its tests (GoogleTest is built for it
# from libgtest-dev's sources in /usr/src/googletest).
windows_packages=(g++-mingw-w64-x86-64 mingw-w64 wine wine64)

deps() { # extra packages...
    local missing=()
    for p in "${packages[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
        # One line a step; the package manager's log is shown only when a step fails.
        local log
        log=$(mktemp)
        echo "updating the package lists"
        DEBIAN_FRONTEND=noninteractive apt-get update -qq >"$log" 2>&1 ||
            { tail -n 30 "$log" >&2; rm -f "$log"; exit 1; }
        echo "installing ${#missing[@]} packages: ${missing[*]}"
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            "${missing[@]}" >"$log" 2>&1 || { tail -n 30 "$log" >&2; rm -f "$log"; exit 1; }
        rm -f "$log"
    else
        echo "missing packages; install them with:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

configure_and_build() { # dir, extra cmake args...
    local dir=$1; shift
    cmake -S . -B "$dir" -DORLANO_WERROR="$werror" "$@" >/dev/null
    cmake --build "$dir" -j "$jobs" ${targets:+--target $targets}
}

targets= # empty: everything
build() { deps; configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo; }

run_tests() { # dir
    ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 300
}

fuzz() {
    local seconds=${1:-60}
    deps "${fuzz_packages[@]}"
    configure_and_build build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DORLANO_FUZZ=ON -DORLANO_EDITOR=OFF -DORLANO_TESTS=OFF -DORLANO_BENCH=OFF
    local found=0
    for f in build-fuzz/fuzzers/*; do
        [ -x "$f" ] && [ -f "$f" ] || continue
        found=1
        local corpus
        corpus=$(mktemp -d)
        [ -d "$f.seeds" ] && cp -r "$f.seeds/." "$corpus/"
        echo "fuzzing $(basename "$f") for ${seconds}s"
        "$f" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
            "$corpus" 2>"$corpus.log" || { tail -n 60 "$corpus.log"; exit 1; }
        tail -n 3 "$corpus.log"
        rm -rf "$corpus" "$corpus.log"
    done
    [ "$found" -eq 1 ] || { echo "no fuzz targets were built" >&2; exit 1; }
}

# clang-tidy with the root's .clang-tidy over every source the compile database lists (not the
# build's generated code), several at a time. Fails, naming each finding once, however many
# sources include the header it is in.
lint() {
    deps "${lint_packages[@]}"
    build # the compile database, and the moc output the Qt tests include
    local folders files out
    folders=$(git ls-files '*/CMakeLists.txt' | sed -n 's|^\([^/]*\)/CMakeLists.txt$|\1|p' | paste -sd '|')
    files=$(sed -n 's|^ *"file": "\(.*\)",\{0,1\}$|\1|p' build/compile_commands.json |
        grep -E "^$root/($folders)/" | sort -u)
    out=$(mktemp -d)
    echo "linting $(echo "$files" | wc -l) sources with clang-tidy"
    # Each source's report goes to a file of its own, so that parallel reports do not interleave.
    echo "$files" | xargs -P "$jobs" -I{} sh -c \
        'clang-tidy-14 -p build --quiet --header-filter="$1" "$3" >"$2/$(echo "$3" | tr / _).log" 2>&1 ||
             echo "$3" >>"$2/failed"' \
        sh "^$root/($folders)/" "$out" {}
    if [ -f "$out/failed" ]; then
        # One block a finding: its line, the source lines and notes under it, until the next.
        cat "$out"/*.log | grep -v -E '^[0-9]+ (warning|error)s? generated\.$' |
            awk '/^[^ ]+:[0-9]+:[0-9]+: (warning|error): / { show = !($0 in seen); seen[$0] = 1 }
                 show' | sed "s|$root/||g"
        local count
        count=$(cat "$out"/*.log | grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error): ' | sort -u | wc -l)
        echo "lint: $count findings (above) in $(wc -l <"$out/failed") of the sources" >&2
        rm -rf "$out"
        exit 1
    fi
    rm -rf "$out"
    echo "lint: no findings"
}

# The tests whose code runs threads: the audio sinks, the playback engine and the timeline
# builder (audio_tests), the window's playback keys and its recovery copy's writer. The targets
# that build them and the ctest names that pick them go together.
tsan_targets="audio_tests editor_playback_tests editor_recovery_tests editor_recovery_child editor_music_tests"
tsan_tests='^(FakeAudioSink|Playback|QtAudioSink|TimelineBuilder|LineTrack)\.|^editor_(playback|recovery|music)_tests$'

# Qt is not built with the sanitizer. ignore_noninstrumented_modules leaves unchecked what Qt
# and GLib do through the C library (memcpy, free, their eventfd), as the rest of what they do
# is; tools/tsan.supp names the Qt frames whose accesses are reported for want of seeing Qt's
# locks. The project's own code is checked in full: what one thread hands another through a
# queued call waits in a slot under a lock (the timeline the builder hands the window, the
# reports the sound device's thread hands the engine), so the order is one the sanitizer sees.
tsan() {
    deps "${tsan_packages[@]}"
    targets=$tsan_targets configure_and_build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DORLANO_TSAN=ON -DORLANO_BENCH=OFF
    TSAN_OPTIONS="ignore_noninstrumented_modules=1 suppressions=$root/tools/tsan.supp second_deadlock_stack=1" \
        ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 300 --no-tests=error \
        -R "$tsan_tests"
}

# Builds build/ as `test` does, checks the desktop files and makes build/orlano_VERSION_ARCH.deb,
# which lintian must pass without errors.
package() {
    deps "${package_packages[@]}"
    build
    desktop-file-validate share/*.desktop
    appstreamcli validate --no-net build/share/*.metainfo.xml
    rm -f build/orlano_*.deb
    (cd build && cpack -G DEB >/dev/null)
    local deb
    deb=$(ls build/orlano_*.deb)
    echo "made $deb"
    # Errors fail; warnings and notes are shown (docs/pending/ship.md says why each remains).
    local report status=0
    report=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1) || status=$?
    grep -v '^running with root' <<<"$report" || true
    [ "$status" -eq 0 ] || { echo "lintian found errors in $deb" >&2; exit 1; }
    echo "lintian: no errors"
}

# Cross-builds the Qt-free libraries, Orlano's batch commands, ticker and their tests for
# Windows into build-windows/, and runs the tests there under Wine (its own prefix, made in
# the build folder on first use).
windows() {
    deps "${windows_packages[@]}"
    configure_and_build build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLANO_EDITOR=OFF -DORLANO_BENCH=OFF -DORLANO_MIDI=OFF \
        -DORLANO_GTEST_SOURCE=/usr/src/googletest
    export WINEPREFIX="$root/build-windows/wine" WINEDEBUG=-all
    # One Wine server for the whole run, rather than one started by each test; the prefix's
    # background programs start here too, so that none of them holds a test's output open
    # (ctest would wait for it).
    wineserver -p >/dev/null 2>&1 || true # (one may be running already)
    wine wineboot -i </dev/null >/dev/null 2>&1 || true
    local status=0
    # Under load Wine now and then fails to start a test program at all (it ends at once with no
    # output, as seen on a busy machine); such tests run once more, and a test that fails twice
    # fails the step.
    if ! run_tests build-windows; then
        echo "running the failed tests once more"
        ctest --test-dir build-windows --output-on-failure --rerun-failed --timeout 300 || status=$?
    fi
    wineserver -k || true
    return $status
}

cmd=${1:-test}
shift || true
case "$cmd" in
    deps) deps ;;
    build) build ;;
    run) targets=Orlano build; exec build/bin/Orlano "$@" ;;
    test) build; run_tests build ;;
    sanitize)
        deps
        configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug -DORLANO_SANITIZE=ON -DORLANO_BENCH=OFF
        ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/tools/lsan.supp" \
            UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan ;;
    fuzz) fuzz "$@" ;;
    lint) lint ;;
    tsan) tsan ;;
    bench)
        deps "${bench_packages[@]}"
        build
        for b in */bench/run.sh; do echo "== $b"; bash "$b" "$root/build/bin"; done ;;
    package) package ;;
    windows) windows ;;
    format) git ls-files '*.cpp' '*.h' | xargs clang-format -i ;;
    format-check)
        # Fails, naming each place, when a source differs from what clang-format makes of it.
        deps clang-format
        git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror ;;
    *) echo "usage: tools/dev.sh deps|build|run [ARGS]|test|sanitize|tsan|fuzz [SECONDS]|bench|lint|format|format-check|package|windows" >&2; exit 2 ;;
esac
