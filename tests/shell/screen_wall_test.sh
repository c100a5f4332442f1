#!/usr/bin/env bash
# Runs the real program on a virtual X server of its own and compares what it shows with quorvel-render's picture
# of the same message at the same size, pixel for pixel.
# walls (with no window manager, or under openbox): RandR monitors of 640 x 360 in walls of two side by side,
# three in a row and 2 x 2, the stored place the whole wall; the board spans the wall (full screen across it
# where the window manager can span monitors, an ordinary window at its place elsewhere).
# scales: one monitor of 3840 x 2160, with 200 % asked for by Xft.dpi, QT_SCALE_FACTOR (2 and 1.5) and
# QT_SCREEN_SCALE_FACTORS: the board draws at the monitor's own pixels all the same.
# Usage: screen_wall_test.sh none|openbox|scales QUORVEL QUORVEL-SEND QUORVEL-RENDER MESSAGE BACKGROUND
# Exit code 77: skipped (a tool or the window manager is missing, or the feed's UDP port is taken).
set -euo pipefail

mode=$1 quorvel=$2 send=$3 render=$4 message=$5 background=$6
skip() { echo "SKIPPED [$mode]: $*"; exit 77; }
# shellcheck source=window_tools.sh
source "$(dirname "$0")/window_tools.sh"

for tool in Xvfb xdotool xprop xwininfo xrandr xrdb import convert compare; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
case $mode in
    none | scales) ;;
    openbox) command -v openbox >/dev/null || skip "openbox is not installed" ;;
    *) echo "unknown mode '$mode'" >&2; exit 2 ;;
esac
# The program listens on the fixed port 21570 (0x5442): where it is allowed, the test runs in a network
# namespace of its own.
if [ -z "${QUORVEL_TEST_NETWORK:-}" ] && command -v ip >/dev/null && unshare -n true 2>/dev/null; then
    QUORVEL_TEST_NETWORK=own exec unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi
if [ "${QUORVEL_TEST_NETWORK:-}" != own ] && grep -qi '^ *[0-9]*: [0-9A-F]*:5442 ' /proc/net/udp /proc/net/udp6 2>/dev/null; then
    skip "UDP port 21570 is in use by another program"
fi

work=$(mktemp -d)
xvfb_pid="" wm_pid="" quorvel_pid=""
cleanup() {
    stop_quorvel
    # shellcheck disable=SC2086
    stop_processes $wm_pid $xvfb_pid
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL [$mode]: $*"
    [ -f "$work/quorvel.log" ] && cat "$work/quorvel.log"
    exit 1
}

# The screen holds every wall (small monitors: the pictures are quick to take and compare); scales use a 4K
# screen alone.
screen=1920x720
[ "$mode" != scales ] || screen=3840x2160
Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset -br 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=$(cat "$work/display")
[ -n "$display" ] && xprop -display ":$display" -root >/dev/null 2>&1 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$display" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" HOME="$work"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING

if [ "$mode" = openbox ]; then
    openbox --sm-disable >"$work/wm.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start: $(cat "$work/wm.log")"
fi

# The wall's monitors, each "x,y" of a 640 x 360 monitor; the first holds the screen's output. Monitors of an
# earlier wall go first.
set_monitors() {
    local name
    for name in $(xrandr --listmonitors | sed -n 's/^ *[0-9]*: [+*]*\([^ ]*\) .*/\1/p'); do
        xrandr --delmonitor "$name" >/dev/null 2>&1 || true
    done
    local n=0 output=screen place
    for place in "$@"; do
        n=$((n + 1))
        xrandr --setmonitor "M$n" "640/169x360/95+${place%,*}+${place#*,}" "$output" >/dev/null
        output=none
    done
    [ "$(xrandr --listmonitors | sed -n 's/^Monitors: //p')" = $# ] || fail "the monitors are $(xrandr --listmonitors)"
}

# The settings: the place "x,y wxh" stored, no auto-hide.
store_place() {
    local x y w h
    IFS=', x' read -r x y w h <<<"$1"
    mkdir -p "$work/config/quorvel"
    printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellarin\\Quorvel]\n"AutoHideTime"=dword:00000000\n' \
        >"$work/config/quorvel/registry.reg"
    [ -z "$1" ] || printf '"SetX"=dword:%08x\n"SetY"=dword:%08x\n"SetWidth"=dword:%08x\n"SetHeight"=dword:%08x\n' \
        "$x" "$y" "$w" "$h" >>"$work/config/quorvel/registry.reg"
}

start_quorvel() {
    stop_quorvel
    env "$@" "$quorvel" >>"$work/quorvel.log" 2>&1 &
    quorvel_pid=$!
    for _ in $(seq 100); do grep -qi '^ *[0-9]*: [0-9A-F]*:5442 ' /proc/net/udp 2>/dev/null && break; sleep 0.05; done
    board=$(await_window Quorvelite) || fail "no window titled 'Quorvelite': $(titles)"
}

# Whether the board shows exactly the renderer's picture at the place "x,y wxh": its pixels on the screen. Both
# pictures are compared as uncompressed bytes, which is quick at these sizes.
shows_rendered() {
    local size=${1#* } offset=${1%% *}
    if [ ! -f "$work/expected-$size.ppm" ]; then
        QT_QPA_PLATFORM=${render_platform:-offscreen} "$render" --size "$size" --background "$background" --output "$work/expected.png" "$message" ||
            fail "quorvel-render failed"
        convert "$work/expected.png" -depth 8 "$work/expected-$size.ppm"
    fi
    import -window root -crop "$size+${offset%,*}+${offset#*,}" +repage -depth 8 "$work/shot.ppm" 2>/dev/null &&
        cmp -s "$work/expected-$size.ppm" "$work/shot.ppm"
}
differing() { compare -metric AE "$work/expected-${1#* }.ppm" "$work/shot.ppm" null: 2>&1 || true; }

# Sends the message and waits until the board shows the renderer's picture at the place.
await_picture() {
    local place=$1 what=$2
    "$send" raw "$message" >/dev/null
    at_place() { [ "$(geometry "$board")" = "$place" ] && on_screen "$board"; }
    within at_place || fail "$what: the board is at $(geometry "$board"), $(xprop -id "$board" _NET_WM_STATE), expected $place"
    # Each look takes a screenshot, which takes a while on a busy machine: the looks are bounded by time.
    local deadline=$((SECONDS + 20))
    until shows_rendered "$place"; do
        [ $SECONDS -lt $deadline ] ||
            fail "$what: the board's picture differs from the renderer's in $(differing "$place") pixels"
        sleep 0.2
    done
}

if [ "$mode" = scales ]; then
    place="0,0 3840x2160"
    store_place ""
    for scale in QT_SCALE_FACTOR=2 QT_SCALE_FACTOR=1.5 QT_SCREEN_SCALE_FACTORS=2 Xft.dpi; do
        if [ "$scale" = Xft.dpi ]; then
            # Fonts in points follow the desktop's pixels per inch: the renderer draws on the same desktop.
            echo 'Xft.dpi: 192' | xrdb -merge
            rm -f "$work"/expected-*.ppm
            render_platform=xcb
            start_quorvel
        else
            start_quorvel "$scale"
        fi
        await_picture "$place" "$scale"
        echo "ok [$mode]: $scale: the renderer's picture at 3840 x 2160"
    done
    kill -0 "$quorvel_pid" 2>/dev/null || fail "the program ended"
    echo "PASS [$mode]"
    exit 0
fi

# Each wall: its monitors, and its place.
walls=(
    "two side by side|0,0 640,0|0,0 1280x360"
    "three in a row|0,0 640,0 1280,0|0,0 1920x360"
    "2 x 2|0,0 640,0 0,360 640,360|0,0 1280x720"
)
# openbox cannot span several monitors: there the board is an ordinary window at its place, as on a bare server.
spans=no
xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_WM_FULLSCREEN_MONITORS && spans=yes
for wall in "${walls[@]}"; do
    IFS='|' read -r what monitors place <<<"$wall"
    # shellcheck disable=SC2086
    set_monitors $monitors
    store_place "$place"
    start_quorvel
    await_picture "$place" "$what"
    if [ $spans = yes ]; then
        full_screen "$board" || fail "$what: not full screen across the wall: $(xprop -id "$board" _NET_WM_STATE)"
    else
        ! full_screen "$board" || fail "$what: full screen where the window manager cannot span the wall"
    fi
    echo "ok [$mode]: $what: the board spans the wall with the renderer's picture"
done
kill -0 "$quorvel_pid" 2>/dev/null || fail "the program ended"
echo "PASS [$mode]"
