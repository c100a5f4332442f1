#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed programs from there: the files sit at their
# places under the prefix and pass their validators, the tools answer, and the installed scoreboard shows its
# default background from <prefix>/share/quorvel (and, with that file gone, shows none).
# Usage: install_test.sh BUILD-DIR MESSAGE.txt
# Exit code 77: skipped (no Xvfb or ImageMagick, or the feed's UDP port is taken).
set -euo pipefail

build=$1 message=$2
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

work=$(mktemp -d)
xvfb_pid="" quorvel_pid=""
cleanup() {
    [ -n "$quorvel_pid" ] && kill "$quorvel_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix
mkdir -m 700 "$work/run"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }

desktop=$(cd "$prefix/share/applications" && ls ./*.desktop)
id=$(basename "$desktop" .desktop)
for file in bin/quorvel bin/quorvel-send bin/quorvel-render share/quorvel/IMGs/Background.bmp \
    "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
    "share/icons/hicolor/scalable/apps/$id.svg" "share/quorvel/autostart/$id.desktop" lib/systemd/user/quorvel.service \
    share/man/man1/quorvel.1 share/man/man1/quorvel-send.1 share/man/man1/quorvel-render.1 \
    share/quorvel/prometheus/quorvel.rules.yml; do
    [ -s "$prefix/$file" ] || fail "$file is not installed under the prefix"
done

# One application id throughout.
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "the desktop entry's icon is not $id"
grep -q "<id>$id</id>" "$prefix/share/metainfo/$id.metainfo.xml" || fail "the metainfo's id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/share/metainfo/$id.metainfo.xml" ||
    fail "the metainfo does not launch $id.desktop"
grep -qx "ExecStart=$prefix/bin/quorvel" "$prefix/lib/systemd/user/quorvel.service" ||
    fail "the unit does not start the installed program"
grep -q 'replay' "$prefix/share/man/man1/quorvel-send.1" || fail "quorvel-send's man page lacks replay"
grep -q 'size' "$prefix/share/man/man1/quorvel-render.1" || fail "quorvel-render's man page lacks --size"

# The validators, where they are installed.
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/$id.desktop" "$prefix/share/quorvel/autostart/$id.desktop" ||
        fail "desktop-file-validate"
else
    echo "note: desktop-file-validate is not installed"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
else
    echo "note: appstreamcli is not installed"
fi
if command -v systemd-analyze >/dev/null; then
    # The man page named in the unit's Documentation= is looked up too, among the installed ones.
    XDG_RUNTIME_DIR=$work/run MANPATH=$prefix/share/man \
        systemd-analyze --user verify "$prefix/lib/systemd/user/quorvel.service" || fail "systemd-analyze verify"
else
    echo "note: systemd-analyze is not installed"
fi

# The installed tools.
"$prefix/bin/quorvel-render" --help | grep -q -- '--size WIDTHxHEIGHT' || fail "quorvel-render --help"
"$prefix/bin/quorvel-send" --version | grep -q '^quorvel-send ' || fail "quorvel-send --version"
"$prefix/bin/quorvel-render" --size 320x200 --output "$work/render.png" "$message" || fail "quorvel-render"

command -v Xvfb >/dev/null || skip "Xvfb is not installed"
command -v import >/dev/null && command -v convert >/dev/null || skip "ImageMagick is not installed"
[ "$(convert "$work/render.png" -format '%wx%h' info:)" = 320x200 ] || fail "quorvel-render drew no 320x200 picture"
if grep -qi '^ *[0-9]*: [0-9A-F]*:5442 ' /proc/net/udp /proc/net/udp6 2>/dev/null; then
    skip "UDP port 21570 is in use by another program"
fi

display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 320x240x24 -nolisten tcp -noreset -br >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
export DISPLAY=":$display" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# The colour at (5, 5) once the installed scoreboard is up, as RRGGBB: the picture, or the bare window.
corner() {
    "$prefix/bin/quorvel" >"$work/quorvel.log" 2>&1 &
    quorvel_pid=$!
    local shown=""
    for _ in $(seq 50); do
        sleep 0.2
        import -window root "$work/shot.png"
        shown=$(convert "$work/shot.png" -format '%[hex:p{5,5}]' info: | cut -c1-6)
        [ "$shown" != 000000 ] && break
    done
    sleep 0.5
    import -window root "$work/shot.png"
    ! command -v xprop >/dev/null || xprop -name Quorvelite WM_CLASS >"$work/class" 2>&1 || true
    kill "$quorvel_pid"
    wait "$quorvel_pid" 2>/dev/null || true
    quorvel_pid=""
    convert "$work/shot.png" -format '%[hex:p{5,5}]' info: | cut -c1-6
}
blue() { [ $((16#${1:4:2})) -gt $((16#${1:0:2})) ] && [ $((16#${1:4:2})) -gt $((16#${1:2:2})) ]; }

with=$(corner)
blue "$with" || { cat "$work/quorvel.log"; fail "installed scoreboard at (5, 5) shows $with, not the blue default picture"; }
# A dock finds the desktop entry of the running window by its class.
if command -v xprop >/dev/null; then
    class=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/$id.desktop")
    grep -q "\"$class\"\$" "$work/class" || fail "the window's class ($(cat "$work/class")) is not the entry's $class"
fi
rm "$prefix/share/quorvel/IMGs/Background.bmp"
without=$(corner)
blue "$without" && fail "with the installed picture gone the scoreboard still shows a blue $without"
echo "PASS: installed under $prefix, validators passed, default background from share/quorvel ($with, without it $without)"
