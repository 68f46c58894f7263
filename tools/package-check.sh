#!/usr/bin/env bash
# Installs build/orlano_*.deb (from `tools/dev.sh package`) as a user would, checks the
# installed programs, files and the editor's window on a virtual X server, then purges the
# package and whatever its installation brought in, leaving the machine's packages as they
# were. Needs root and apt-get; run by .ci/run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fixtures=$root/share/tests/installed

fail() {
    echo "package-check: $*" >&2
    exit 1
}

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'ok installed'; }

[ "$(id -u)" -eq 0 ] || fail "needs root (it installs and removes the package)"
shopt -s nullglob
debs=(build/orlano_*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || fail "expected one build/orlano_*.deb (bash tools/dev.sh package makes it)"
deb=$root/${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
! installed orlano || fail "orlano is installed already; this check would not leave the machine as it was"
for tool in xvfb-run xwininfo xdotool desktop-file-validate; do
    command -v "$tool" >/dev/null || fail "$tool is missing (bash tools/dev.sh package installs it)"
done

work=$(mktemp -d)
# What the installation will add: the package and the dependencies the machine lacks. Exactly
# these are purged afterwards (not whatever else changed meanwhile, which is not ours).
added=$(apt-get install -s "$deb" 2>/dev/null | awk '/^Inst /{print $2}' | tr '\n' ' ')

cleanup() {
    local status=$?
    if [ -n "$added" ]; then
        echo "removing: $added"
        # shellcheck disable=SC2086 # one word a package
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq $added >"$work/purge.log" 2>&1 ||
            { tail -n 20 "$work/purge.log" >&2; status=1; }
    fi
    for package in $added; do
        ! installed "$package" || { echo "package-check: $package is still installed" >&2; status=1; }
    done
    for left in /usr/bin/Orlano /usr/bin/ticker /usr/libexec/orlano \
        /usr/share/applications/io.github.orlano.Orlano.desktop; do
        [ ! -e "$left" ] || { echo "package-check: $left is still there" >&2; status=1; }
    done
    rm -rf "$work"
    [ "$status" -eq 0 ] && echo "package-check: passed; the packages it added are gone again"
    exit "$status"
}
trap cleanup EXIT

echo "installing $(basename "$deb")"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/install.log" 2>&1 ||
    { tail -n 30 "$work/install.log" >&2; fail "apt-get install failed"; }

# The programs on the search path, with the package's version.
[ "$(command -v Orlano)" = /usr/bin/Orlano ] || fail "Orlano is not /usr/bin/Orlano"
[ "$(command -v ticker)" = /usr/bin/ticker ] || fail "ticker is not /usr/bin/ticker"
[ "$(Orlano --version)" = "Orlano $version" ] || fail "Orlano --version: $(Orlano --version)"
[ "$(ticker --version)" = "ticker $version" ] || fail "ticker --version: $(ticker --version)"
echo "Orlano --version: $(Orlano --version)"

# The manual pages, as man finds them.
if command -v man >/dev/null; then
    for page in Orlano ticker; do
        man -w "$page" >/dev/null || fail "man $page finds no page"
        [ "$(MANWIDTH=80 man "$page" 2>/dev/null | grep -c .)" -gt 20 ] || fail "man $page is empty"
    done
fi

# An export and an import by the installed programs, in a folder of the check's own.
cp "$fixtures/tune.orl" "$fixtures/two.zzm" "$fixtures/msg" "$work/"
(cd "$work" && Orlano --export tune.orl tune.txt) || fail "Orlano --export failed"
cmp "$work/tune.txt" "$fixtures/tune.txt" || fail "the installed export differs"
(cd "$work" && Orlano --import-zzm two.zzm two.orl >/dev/null) || fail "Orlano --import-zzm failed"
cmp "$work/two.orl" "$fixtures/two.orl" || fail "the installed import differs"
(cd "$work" && ticker msg) || fail "ticker failed"
cmp "$work/msg.tik" "$fixtures/msg.tik" || fail "the installed ticker's output differs"
echo "export, import and ticker: as expected"

# The desktop's view: the entry, the song file's type and the icon, as the triggers left them.
desktop=/usr/share/applications/io.github.orlano.Orlano.desktop
desktop-file-validate "$desktop" | grep -v ': hint: ' || true
grep -q '^application/x-orlano-song=.*io\.github\.orlano\.Orlano\.desktop' \
    /usr/share/applications/mimeinfo.cache || fail "the desktop database does not open songs in Orlano"
grep -qi 'application/x-orlano-song:\*\.orl$' /usr/share/mime/globs2 ||
    fail "the MIME database does not know *.orl"
[ -f /usr/share/icons/hicolor/16x16/apps/io.github.orlano.Orlano.png ] || fail "no 16x16 icon"

# The editor as the menu starts it: the entry's Exec line with a song for %f, under Xvfb, in
# a home folder of its own. Its window must appear, and belong to the process started
# (Orlano becomes the window program).
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
mkdir -p "$work/home"
cat >"$work/window.sh" <<EOF
set -u
cd "$work"
${exec_line//%f/tune.orl} 2>"$work/window.err" &
pid=\$!
for _ in \$(seq 1 100); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Orlano - Zzt Orlano"' && break
    sleep 0.2
done
sleep 1 # time for a box the load might show
xwininfo -root -tree >"$work/tree.txt" 2>&1
xdotool search --name '^Orlano - Zzt Orlano\$' getwindowpid >"$work/window.pid" 2>/dev/null
echo \$pid >"$work/started.pid"
readlink /proc/\$pid/exe >"$work/started.exe"
kill \$pid
wait \$pid 2>/dev/null
exit 0
EOF
HOME=$work/home QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/window.sh"
grep -q '"Orlano - Zzt Orlano"' "$work/tree.txt" ||
    { cat "$work/window.err" >&2; fail "the installed editor's window did not appear"; }
[ "$(cat "$work/window.pid")" = "$(cat "$work/started.pid")" ] ||
    fail "the window is not the started process's ($(cat "$work/window.pid") against $(cat "$work/started.pid"))"
[ "$(cat "$work/started.exe")" = /usr/libexec/orlano/orlano-window ] ||
    fail "Orlano became $(cat "$work/started.exe"), not the installed window program"
# The main window alone: a box (the song not loading, say) would be a second one.
boxes=$(grep -c '("orlano-window" "Orlano")' "$work/tree.txt" || true)
[ "$boxes" -eq 1 ] || { cat "$work/tree.txt" >&2; fail "$boxes windows of the editor, not its main window alone"; }
echo "the editor's window appeared with the song loaded, run by $(cat "$work/started.exe")"
