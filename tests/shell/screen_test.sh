#!/usr/bin/env bash
# Runs the real program on a virtual X server of its own (no window manager), sends it a report of four
# panels, and checks panel frames on a screenshot at the places the panel layout gives a 1024 x 768 window;
# then sends the hide command and checks that the window has left the screen.
# Usage: screen_test.sh QUORVEL QUORVEL-SEND REPORT.json SHOT-FOLDER
# Exit code 77: skipped (no Xvfb or ImageMagick, or the feed's UDP port is taken).
set -euo pipefail

quorvel=$1 send=$2 report=$3 shots=$4
skip() { echo "SKIPPED: $*"; exit 77; }

command -v Xvfb >/dev/null || skip "Xvfb is not installed"
command -v import >/dev/null && command -v convert >/dev/null || skip "ImageMagick is not installed"
# The program listens on the fixed port 21570 (0x5442). Where it is allowed, the test runs in a network
# namespace of its own, X server and all; elsewhere another listener would take the datagrams.
if [ -z "${QUORVEL_TEST_NETWORK:-}" ] && command -v ip >/dev/null && unshare -n true 2>/dev/null; then
    QUORVEL_TEST_NETWORK=own exec unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi
if grep -qi '^ *[0-9]*: [0-9A-F]*:5442 ' /proc/net/udp /proc/net/udp6 2>/dev/null; then
    skip "UDP port 21570 is in use by another program"
fi

display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
work=$(mktemp -d)
xvfb_pid="" quorvel_pid=""
cleanup() {
    [ -n "$quorvel_pid" ] && kill "$quorvel_pid" 2>/dev/null || true
    if [ -n "$xvfb_pid" ]; then
        # Waited for, so the display is free again for the next test.
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -noreset -br >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
[ -e "/tmp/.X11-unix/X$display" ] || { echo "FAIL: Xvfb did not start on :$display"; exit 1; }

mkdir -p "$shots"
export DISPLAY=":$display" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
"$quorvel" >"$work/quorvel.log" 2>&1 &
quorvel_pid=$!
for _ in $(seq 100); do grep -qi '^ *[0-9]*: [0-9A-F]*:5442 ' /proc/net/udp 2>/dev/null && break; sleep 0.05; done

# The colour at a point of a fresh screenshot, as RRGGBB.
pixel() { convert "$shots/$1.png" -format "%[hex:p{$2,$3}]" info: | cut -c1-6; }
shoot() { import -window root "$shots/$1.png"; }

# Left and top frame edges are in the panel's alternate colour, right and bottom ones in its heading colour.
checks=(
    "11 400 FF0000 panel 0 left edge"
    "200 11 FF0000 panel 0 top edge"
    "523 740 00FF00 panel 1 left edge"
    "200 756 808000 panel 2 bottom edge"
    "1012 700 800080 panel 3 right edge"
    "800 756 800080 panel 3 bottom edge"
)
all_match() {
    local x y want rest
    for check in "${checks[@]}"; do
        read -r x y want rest <<<"$check"
        [ "$(pixel "$1" "$x" "$y")" = "$want" ] || return 1
    done
}

"$send" report "$report"
shown=no
for _ in $(seq 50); do
    shoot panels
    if all_match panels; then shown=yes; break; fi
    sleep 0.2
done
if [ $shown = no ]; then
    echo "FAIL: panel frames not where the layout puts them (screenshot $shots/panels.png):"
    for check in "${checks[@]}"; do
        read -r x y want rest <<<"$check"
        echo "  $rest at ($x, $y): $(pixel panels "$x" "$y"), expected $want"
    done
    cat "$work/quorvel.log"
    exit 1
fi
# Outside the panels the default background shows: a blue picture.
bg=$(pixel panels 5 5)
if ! [ $((16#${bg:4:2})) -gt $((16#${bg:0:2})) ] || ! [ $((16#${bg:4:2})) -gt $((16#${bg:2:2})) ]; then
    echo "FAIL: background at (5, 5) is $bg, expected the blue default picture"
    exit 1
fi

"$send" minimize
gone=no
for _ in $(seq 50); do
    shoot minimized
    if [ "$(pixel minimized 11 400)" = 000000 ] && [ "$(pixel minimized 5 5)" = 000000 ]; then gone=yes; break; fi
    sleep 0.2
done
if [ $gone = no ]; then
    echo "FAIL: the window is still on the screen after MINIMIZE (screenshot $shots/minimized.png)"
    exit 1
fi
kill -0 "$quorvel_pid" 2>/dev/null || { echo "FAIL: the program ended"; exit 1; }
echo "PASS: panels at their places, window off the screen after MINIMIZE (screenshots in $shots)"
