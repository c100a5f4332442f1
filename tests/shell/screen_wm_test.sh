#!/usr/bin/env bash
# Runs the real program on a virtual X server of its own, with no window manager, under openbox (stacking)
# or under i3 (tiling), and checks the window's state through the X server: the window titles, MINIMIZE and
# the restore by a report, a report after the user minimized the window, the preferences dialog's place, an
# error box raised by the dialog, the auto-hide while the dialog is open, and an error box over a window that a
# report brings back. Then, with RandR monitors made and removed while the program runs: the window covers its
# monitor (full screen where a window manager runs), follows a monitor plugged in and unplugged, keeps off a
# stored place that no monitor shows, and stays on the monitor chosen by name.
# Under sway (headless, through XWayland, as an unprivileged user when run as root): the titles, MINIMIZE and the
# restore by a report, then full screen on the second of two outputs whatever output has the focus, from the
# start and when plugged in, read from the compositor's tree and the X server.
# Under kwin (on a virtual framebuffer with two outputs, through XWayland): the titles, MINIMIZE and the restore by
# a report, then full screen on the second output by default, on the first by a stored place and on the second
# again by its stored name, and full screen across both outputs by a stored place that is their union (a wall),
# read from the X server and from the compositor's own screenshots.
# Usage: screen_wm_test.sh none|openbox|i3|sway|kwin QUORVEL QUORVEL-SEND REPORT.json [QUORVEL-RENDER MESSAGE BACKGROUND]
# (the last three, for kwin: the wall's picture is compared with the renderer's of the same message)
# Exit code 77: skipped (a tool or the window manager is missing or cannot start, or the feed's UDP port is taken).
set -euo pipefail

wm=$1 quorvel=$2 send=$3 report=$4 render=${5:-} message=${6:-} background=${7:-}
skip() { echo "SKIPPED [$wm]: $*"; exit 77; }
# shellcheck source=window_tools.sh
source "$(dirname "$0")/window_tools.sh"
# shellcheck source=compositors.sh
source "$(dirname "$0")/compositors.sh"

for tool in Xvfb xdotool xprop xwininfo xrandr; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
case $wm in
    none) ;;
    openbox | i3) command -v "$wm" >/dev/null || skip "$wm is not installed" ;;
    sway)
        for tool in sway swaymsg Xwayland xhost jq setpriv; do
            command -v "$tool" >/dev/null || skip "$tool is not installed"
        done
        ;;
    kwin)
        for tool in kwin_wayland Xwayland dbus-daemon gdbus import convert compare; do
            command -v "$tool" >/dev/null || skip "$tool is not installed"
        done
        ;;
    *) echo "unknown window manager '$wm'" >&2; exit 2 ;;
esac
# The program listens on the fixed port 21570 (0x5442). Where it is allowed, the test runs in a network
# namespace of its own, X server and all: no other listener takes the datagrams, and the program reaches
# this test's X server by its abstract socket, never another test's server of the same display number.
if [ -z "${QUORVEL_TEST_NETWORK:-}" ] && command -v ip >/dev/null && unshare -n true 2>/dev/null; then
    QUORVEL_TEST_NETWORK=own exec unshare -n bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi
if [ "${QUORVEL_TEST_NETWORK:-}" != own ] && grep -qi '^ *[0-9]*: [0-9A-F]*:5442 ' /proc/net/udp /proc/net/udp6 2>/dev/null; then
    skip "UDP port 21570 is in use by another program"
fi

work=$(mktemp -d) sway_home=$(mktemp -d) kwin_home=$(mktemp -d)
xvfb_pid="" wm_pid="" bus_pid="" quorvel_pid=""
cleanup() {
    stop_quorvel
    # shellcheck disable=SC2086
    stop_processes $wm_pid $xvfb_pid $bus_pid
    rm -rf "$work" "$sway_home" "$kwin_home"
}
trap cleanup EXIT
fail() {
    echo "FAIL [$wm]: $*"
    [ -f "$work/quorvel.log" ] && cat "$work/quorvel.log"
    if [ "$wm" = sway ]; then
        kill -0 "$wm_pid" 2>/dev/null || { echo "sway ended:"; tail -n 30 "$sway_home/sway.log"; }
    elif [ "$wm" = kwin ]; then
        kill -0 "$wm_pid" 2>/dev/null || { echo "kwin ended:"; tail -n 30 "$kwin_home/kwin.log"; }
    else
        kill -0 "$xvfb_pid" 2>/dev/null || { echo "The X server ended:"; cat "$work/xvfb.log"; }
    fi
    exit 1
}

# sway runs headless, one output to start with, with a bar and title bars, which must not cut the board. kwin runs
# on a virtual framebuffer with two outputs.
start_sway() {
    printf 'xwayland enable\nbar {\n    position top\n}\n' >"$sway_home/config"
    start_sway_in "$sway_home"
}
start_kwin() { start_kwin_in "$kwin_home"; }
if [ "$wm" = sway ] || [ "$wm" = kwin ]; then
    export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" HOME="$work"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    "start_$wm"
fi

# The server takes the first free display and tells which once it listens. It must not reset when its last
# client leaves: a window manager connecting while it resets (after one of the xprop probes) is turned away.
# The screen holds two monitors side by side; the test starts with the left one only.
[ "$wm" = sway ] || [ "$wm" = kwin ] || {
Xvfb -displayfd 3 -screen 0 2560x1024x24 -nolisten tcp -noreset -br 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=$(cat "$work/display")
[ -n "$display" ] && xprop -display ":$display" -root >/dev/null 2>&1 || fail "Xvfb did not start"
export DISPLAY=":$display" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" HOME="$work"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# RandR monitors: A holds the screen's output, B is a projector plugged in and out. Qt follows them.
monitor_geometry() { echo "1280/338x1024/270+$1+${2:-0}"; }
# A monitor that is there already is taken away first: RandR does not move one.
plug() {
    xrandr --delmonitor "$1" >/dev/null 2>&1 || true
    xrandr --setmonitor "$1" "$(monitor_geometry "$2")" "${3:-none}" >/dev/null
}
unplug() { xrandr --delmonitor "$1"; }
monitors() { xrandr --listmonitors | sed -n 's/^ *[0-9]*: [+*]*\([^ ]*\) .*/\1/p' | paste -sd' '; }
plug A 0 screen
[ "$(monitors)" = A ] || fail "the monitors are '$(monitors)', expected A only"
}

case $wm in
    openbox) openbox --sm-disable >"$work/wm.log" 2>&1 & wm_pid=$! ;;
    i3)
        # No bar, no start-up programs, no messages.
        printf '# i3 config file (v4)\nfont pango:monospace 8\n' >"$work/i3.conf"
        i3 -c "$work/i3.conf" >"$work/wm.log" 2>&1 &
        wm_pid=$!
        ;;
esac
if [ -n "$wm_pid" ]; then
    for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "$wm did not start: $(cat "$work/wm.log")"
fi

# The settings store, with the given auto-hide time and background path.
write_settings() {
    mkdir -p "$work/config/quorvel"
    printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellarin\\Quorvel]\n"AutoHideTime"=dword:%08x\n' "$1" \
        >"$work/config/quorvel/registry.reg"
    [ -z "${2:-}" ] || printf '"BackgroundBMP"="%s"\n' "$2" >>"$work/config/quorvel/registry.reg"
}
add_setting() { printf '"%s"=%s\n' "$1" "$2" >>"$work/config/quorvel/registry.reg"; }

start_quorvel() {
    "$quorvel" >>"$work/quorvel.log" 2>&1 &
    quorvel_pid=$!
    for _ in $(seq 100); do grep -qi '^ *[0-9]*: [0-9A-F]*:5442 ' /proc/net/udp 2>/dev/null && break; sleep 0.05; done
    board=$(await_window Quorvelite) || fail "no window titled exactly 'Quorvelite'; the program's windows: $(titles)"
}

feed() { "$send" "$@"; }

press_f5() {
    xdotool windowfocus --sync "$board" 2>/dev/null || true
    xdotool key F5
    dialog=$(await_window "Quorvelite -- Preferences") || fail "no dialog titled exactly 'Quorvelite -- Preferences': $(titles)"
    within on_screen "$dialog" || fail "the dialog is not on the screen: $(describe "$dialog")"
}
origin() { xwininfo -id "$1" 2>/dev/null | sed -n 's/^ *Absolute upper-left [XY]: *//p' | paste -sd,; }
# Cancel, at its place in the dialog's client area, once the window manager has put the dialog in its place.
cancel_dialog() {
    local before=""
    for _ in $(seq 20); do
        [ "$(origin "$dialog")" = "$before" ] && break
        before=$(origin "$dialog")
        sleep 0.1
    done
    xdotool mousemove --window "$dialog" 428 316 click 1
    within off_screen "$dialog" || fail "Cancel did not close the dialog: $(describe "$dialog"), at $(origin "$dialog")"
}
# Where that outermost window sits on the screen.
frame_origin() { origin "$(frame "$1")"; }
# The screen's windows, topmost first.
stacking() { xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'; }
# Whether the first window (with its frame) is stacked above the second.
above() {
    local top under
    top=$(frame "$1") under=$(frame "$2")
    [ "$(stacking | grep -m1 -x -e "$top" -e "$under")" = "$top" ]
}

# 1. Titles, MINIMIZE and the restore by a report.
write_settings 0
start_quorvel
feed report "$report"
within on_screen "$board" || fail "the window is not on the screen after a report: $(describe "$board")"
feed minimize
within off_screen "$board" || fail "the window is still on the screen after MINIMIZE: $(describe "$board")"
# A tiling window manager ignores the iconify: the window must not come back after the program's wait.
stays off_screen "$board" || fail "the window came back on the screen after MINIMIZE: $(describe "$board")"
feed report "$report"
within on_screen "$board" || fail "a report did not bring the window back after MINIMIZE: $(describe "$board")"
echo "ok [$wm]: titles, MINIMIZE, restore by a report"

# Under sway: the board goes full screen on the second output, not on the focused first one where sway maps
# every window, with nothing of it cut by the bar or a title bar: when the output is plugged in after the
# start, through MINIMIZE and a report, and from the start. (Sway 1.7 cannot take a headless output away.)
if [ "$wm" = sway ]; then
    # The board's output, place and full-screen state in the compositor's tree, as "OUTPUT x,y wxh MODE".
    sway_view() {
        swaymsg -t get_tree | jq -r --argjson window "$((board))" '.nodes[] | .name as $output
            | .. | objects | select(.window? == $window)
            | "\($output) \(.rect.x),\(.rect.y) \(.rect.width)x\(.rect.height) \(.fullscreen_mode)"'
    }
    # An output's place as "x,y wxh".
    output_area() {
        swaymsg -t get_outputs | jq -r --arg name "$1" '.[] | select(.name == $name and .active)
            | "\(.rect.x),\(.rect.y) \(.rect.width)x\(.rect.height)"'
    }
    focused_output() { swaymsg -t get_outputs | jq -r '.[] | select(.focused) | .name'; }
    # Full screen on the output, by the compositor (the whole output: mode 1) and by the X server.
    covers_output() {
        local area
        area=$(output_area "$1")
        [ -n "$area" ] && [ "$(sway_view)" = "$1 $area 1" ] && [ "$(geometry "$board")" = "$area" ] &&
            full_screen "$board" && on_screen "$board"
    }
    await_output() {
        within covers_output "$1" || fail "$2: the board is not full screen on $1 ($(output_area "$1")) but at \
$(sway_view) in the compositor, $(geometry "$board") $(xprop -id "$board" _NET_WM_STATE) in X; focused output $(focused_output)"
    }
    await_output HEADLESS-1 "one output"
    # An output plugged in takes the board; the focus stays on the first output.
    swaymsg create_output >/dev/null
    await_output HEADLESS-2 "an output plugged in"
    [ "$(focused_output)" = HEADLESS-1 ] || fail "the focused output is $(focused_output), expected HEADLESS-1"
    # Sway tells a window that is not focused that it is iconified, and goes on showing it: the board must
    # leave the compositor's tree.
    feed minimize
    unmanaged() { [ -z "$(sway_view)" ]; }
    within unmanaged || fail "MINIMIZE left the board on the screen: $(sway_view), $(describe "$board")"
    within off_screen "$board" || fail "MINIMIZE did not take the board off the screen: $(describe "$board")"
    feed report "$report"
    await_output HEADLESS-2 "restored by a report"
    # Started with two outputs, the board is mapped on the focused first one and goes to the second.
    stop_quorvel
    start_quorvel
    await_output HEADLESS-2 "two outputs at the start"
    stays covers_output HEADLESS-2 || fail "the board left the second output: $(sway_view)"
    kill -0 "$quorvel_pid" 2>/dev/null || fail "the program ended"
    echo "ok [$wm]: full screen on the second output: plugged in, after MINIMIZE and a report, from the start"
    echo "PASS [$wm]"
    exit 0
fi

# Under kwin: with two outputs the board goes full screen on the second by default, through MINIMIZE and a report
# too; a stored place that is the first output's rectangle puts it full screen there, and "SetMonitor" naming the
# second output takes it back there. The X server tells its place and state, the compositor's screenshot of the
# whole desktop what shows: the board's own picture at its place, with no title bar or panel, and black elsewhere.
if [ "$wm" = kwin ]; then
    # The n-th monitor of the X server (from 0): its name, and its place as "x,y wxh".
    monitor_name() { xrandr --listmonitors | sed -n "s/^ *$1: [+*]*\([^ ]*\) .*/\1/p"; }
    monitor_area() {
        xrandr --listmonitors |
            sed -n "s|^ *$1: [^ ]* \([0-9]*\)/[0-9-]*x\([0-9]*\)/[0-9-]*+\([0-9-]*\)+\([0-9-]*\) .*|\3,\4 \1x\2|p"
    }
    desktop_size() { xwininfo -root | awk '/Width:/{w=$NF} /Height:/{h=$NF} END{print w "x" h}'; }
    # Whether the compositor shows exactly the board's picture at the place "x,y wxh", and nothing else.
    # With no place, whether it shows nothing at all.
    shows() {
        local shot offset board_picture=()
        shot=$(gdbus call --address "$kwin_bus" --dest org.kde.KWin --object-path /Screenshot \
            --method org.kde.kwin.Screenshot.screenshotFullscreen false 2>/dev/null | sed -n "s/^('\(.*\)',)\$/\1/p")
        [ -n "$shot" ] && mv "$shot" "$work/shot.png" || return 1
        if [ -n "${1:-}" ]; then
            import -window "$board" "$work/board.png" 2>/dev/null || return 1
            offset=${1%% *}
            board_picture=("$work/board.png" -geometry "+${offset%,*}+${offset#*,}" -composite)
        fi
        convert -size "$(desktop_size)" xc:black "${board_picture[@]}" "$work/expected.png"
        [ "$(compare -metric AE "$work/expected.png" "$work/shot.png" null: 2>&1)" = 0 ]
    }
    # Full screen on the n-th monitor, the window manager's frame and all, by the X server; and shown there alone.
    placed_on() {
        local area
        area=$(monitor_area "$1")
        [ -n "$area" ] && [ "$(geometry "$board")" = "$area" ] && [ "$(geometry "$(frame "$board")")" = "$area" ] &&
            full_screen "$board" && on_screen "$board"
    }
    covers_monitor() { placed_on "$1" && shows "$(monitor_area "$1")"; }
    await_monitor() {
        within covers_monitor "$1" || fail "$2: the board is not full screen on $(monitor_name "$1") \
($(monitor_area "$1")) but at $(geometry "$board"), frame $(geometry "$(frame "$board")"), \
$(xprop -id "$board" _NET_WM_STATE), $(describe "$board"); the screenshot differs in \
$(compare -metric AE "$work/expected.png" "$work/shot.png" null: 2>&1) pixels"
    }
    await_monitor 1 "two outputs, no place stored"
    feed minimize
    within off_screen "$board" || fail "MINIMIZE left the board on the screen: $(describe "$board")"
    within shows || fail "MINIMIZE left the board in the compositor's picture"
    feed report "$report"
    await_monitor 1 "restored by a report"
    stays placed_on 1 || fail "the board left the second output: $(geometry "$board")"
    # A stored place: the first output's rectangle; then with the second output's name too.
    stop_quorvel
    write_settings 0
    IFS=', x' read -r left top width height <<<"$(monitor_area 0)"
    add_setting SetX "$(printf 'dword:%08x' "$left")"
    add_setting SetY "$(printf 'dword:%08x' "$top")"
    add_setting SetWidth "$(printf 'dword:%08x' "$width")"
    add_setting SetHeight "$(printf 'dword:%08x' "$height")"
    start_quorvel
    await_monitor 0 "a stored place on the first output"
    stop_quorvel
    add_setting SetMonitor "\"$(monitor_name 1)\""
    start_quorvel
    await_monitor 1 "\"SetMonitor\" naming the second output"
    kill -0 "$quorvel_pid" 2>/dev/null || fail "the program ended"
    echo "ok [$wm]: full screen on the second output, through MINIMIZE and a report; by a stored place and name"
    # A wall: the stored place is both outputs together. The board asks for full screen across them, named by
    # the monitors at its top, bottom, left and right edges, and shows whole, through MINIMIZE and a report too.
    stop_quorvel
    write_settings 0
    wall="0,0 $(desktop_size)"
    IFS='x' read -r width height <<<"$(desktop_size)"
    add_setting SetX dword:00000000
    add_setting SetY dword:00000000
    add_setting SetWidth "$(printf 'dword:%08x' "$width")"
    add_setting SetHeight "$(printf 'dword:%08x' "$height")"
    # Top and bottom: the first monitor (both touch them); left: the one at the origin; right: the other.
    case $(monitor_area 0) in
        "0,0 "*) edges="0, 0, 0, 1" ;;
        *) edges="0, 0, 1, 0" ;;
    esac
    start_quorvel
    spans_wall() {
        [ "$(geometry "$board")" = "$wall" ] && [ "$(geometry "$(frame "$board")")" = "$wall" ] &&
            full_screen "$board" && on_screen "$board" && shows "$wall"
    }
    await_wall() {
        within spans_wall || fail "$1: the board does not span the wall $wall but is at $(geometry "$board"), frame \
$(geometry "$(frame "$board")"), $(xprop -id "$board" _NET_WM_STATE _NET_WM_FULLSCREEN_MONITORS), $(describe "$board")"
    }
    # The message comes as the board starts, before the window manager has given it the wall's size: it is laid
    # out for the wall all the same, as quorvel-render draws it.
    [ -n "$message" ] && feed raw "$message" >/dev/null
    await_wall "a stored place over both outputs"
    xprop -id "$board" _NET_WM_FULLSCREEN_MONITORS | grep -q "= $edges\$" ||
        fail "the board asked for other monitors: $(xprop -id "$board" _NET_WM_FULLSCREEN_MONITORS)"
    if [ -n "$message" ]; then
        "$render" --size "$(desktop_size)" --background "$background" --output "$work/rendered.png" "$message" ||
            fail "quorvel-render failed"
        convert "$work/rendered.png" -depth 8 "$work/rendered.ppm"
        rendered() { import -window "$board" -depth 8 "$work/board.ppm" 2>/dev/null && cmp -s "$work/board.ppm" "$work/rendered.ppm"; }
        within rendered || fail "the wall's picture differs from the renderer's in \
$(compare -metric AE "$work/board.ppm" "$work/rendered.ppm" null: 2>&1) pixels"
    fi
    feed report "$report"
    feed minimize
    within off_screen "$board" || fail "MINIMIZE left the wall's board on the screen: $(describe "$board")"
    feed report "$report"
    await_wall "the wall restored by a report"
    kill -0 "$quorvel_pid" 2>/dev/null || fail "the program ended"
    echo "ok [$wm]: a wall over both outputs, full screen across them"
    echo "PASS [$wm]"
    exit 0
fi

# 2. The user minimizes the window just after a report, while its state changes still count as the echo of
# the program's own restore; the next report brings it back.
if [ "$wm" = openbox ]; then
    feed minimize
    within off_screen "$board" || fail "MINIMIZE did not take the window off the screen"
    feed report "$report"
    within on_screen "$board" || fail "a report did not restore the window"
    xdotool windowminimize "$board"
    within off_screen "$board" || fail "the user's minimize did not take the window off the screen"
    feed report "$report"
    within on_screen "$board" || fail "a report after the user's minimize left the window off the screen: $(describe "$board")"
    echo "ok [$wm]: a report after the user's minimize"
fi

# 3. The dialog's place: its outer size, 480 x 370, centred on the 1280 x 1024 monitor.
press_f5
place=$(frame_origin "$dialog")
[ "$place" = 400,327 ] || fail "the dialog's frame is at $place, expected 400,327"
cancel_dialog
echo "ok [$wm]: the dialog's place"

# 4. An error raised by the dialog: a background that exists but is no picture, stored after the start.
echo "not a picture" >"$work/background.txt"
write_settings 0 "$work/background.txt"
press_f5
box=$(await_window Quorvel shown) || fail "no error box titled 'Quorvel' over the dialog: $(titles)"
[ "$(xprop -id "$box" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')" = "$(printf '0x%x' "$dialog")" ] ||
    fail "the error box does not belong to the dialog: $(xprop -id "$box" WM_TRANSIENT_FOR)"
box_centre=$(xwininfo -id "$box" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /Width:/{w=$NF} /Height:/{h=$NF} END{print int(x+w/2) "," int(y+h/2)}')
dialog_centre=$(xwininfo -id "$dialog" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
    /Width:/{w=$NF} /Height:/{h=$NF} END{print int(x+w/2) "," int(y+h/2)}')
IFS=, read -r bx by <<<"$box_centre"
IFS=, read -r dx dy <<<"$dialog_centre"
[ $(((bx - dx) * (bx - dx) + (by - dy) * (by - dy))) -le 400 ] ||
    fail "the error box is centred at $box_centre, the dialog at $dialog_centre"
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
within off_screen "$box" || fail "OK did not dismiss the error box"
on_screen "$dialog" || fail "the dialog went with the error box"
cancel_dialog
echo "ok [$wm]: an error box raised by the dialog"

# 5. Auto-hide while the dialog is open: under a window manager that iconifies, the dialog goes with the
# window and comes back with it; where the window is hidden instead, the dialog stays on the screen, since the
# feed waits for it to close.
stop_quorvel
write_settings 3
start_quorvel
# The window is on the screen from the start: it is hidden first, so that its return shows that the report was
# handled (and the auto-hide started) before F5 opens the dialog, which holds later reports back.
feed minimize
within off_screen "$board" || fail "MINIMIZE did not take the window off the screen"
feed report "$report"
within on_screen "$board" || fail "the window is not on the screen after a report"
press_f5
within off_screen "$board" || within off_screen "$board" || fail "the auto-hide did not take the window off the screen"
if [ "$wm" = openbox ]; then
    within off_screen "$dialog" || fail "the dialog stayed on the screen: $(describe "$dialog")"
    iconic "$board" && iconic "$dialog" || fail "window and dialog are not both iconified"
    # The user brings the window back: the dialog comes too.
    xdotool windowactivate "$board"
    within on_screen "$board" || fail "the user could not restore the window: $(describe "$board"); dialog: $(describe "$dialog")"
    within on_screen "$dialog" || fail "the dialog did not come back with the window: $(describe "$dialog")"
else
    stays on_screen "$dialog" || fail "the dialog left the screen: $(describe "$dialog")"
fi
cancel_dialog
feed report "$report"
within on_screen "$board" || fail "a report after the dialog closed did not bring the window back"
echo "ok [$wm]: auto-hide with the dialog open"

# 6. An error box stays above the window whenever it is shown. A bad report opens one; MINIMIZE takes the window
# off the screen (the box stays where the window is hidden instead), and a report brings it back beneath the box,
# which has the focus: Return dismisses it, and the next error shows.
bad_report() { printf 'DISPLAYREPORTS,%s' "$1" | "$send" raw -; }
stop_quorvel
write_settings 0
start_quorvel
bad_report first
box=$(await_window Quorvel shown) || fail "no error box after a bad report: $(titles)"
"$send" minimize
within off_screen "$board" || fail "MINIMIZE did not take the window off the screen"
"$send" report "$report"
within on_screen "$board" || fail "a report did not bring the window back"
within on_screen "$box" || fail "the error box did not come back with the window: $(describe "$box")"
within above "$box" "$board" || fail "the error box is behind the window; stacking, topmost first: $(stacking | paste -sd' ')"
# A window manager may focus the window as it maps it, after the box took the focus: the box takes it back.
# (Without one, nothing but the program moves the focus.)
if [ "$wm" != none ]; then
    xdotool windowfocus "$board"
    focus_on_box() { [ "$(xdotool getwindowfocus)" = "$(($box))" ]; }
    within focus_on_box || fail "the window kept the focus that its error box needs"
fi
xdotool key Return
within off_screen "$box" || fail "Return did not dismiss the error box; the focus is on $(xdotool getwindowfocus getwindowname)"
bad_report second
box=$(await_window Quorvel shown) || fail "the next error did not show: $(titles)"
above "$box" "$board" || fail "the next error box is behind the window"
xdotool key Return
within off_screen "$box" || fail "Return did not dismiss the next error box"
echo "ok [$wm]: an error box above the window brought back by a report"

kill -0 "$quorvel_pid" 2>/dev/null || fail "the program ended"

# Monitors. Whether the window covers the given place as it should: full screen where a window manager runs, an
# ordinary window on a bare X server.
covers() {
    [ "$(geometry "$board")" = "$1" ] && on_screen "$board" || return 1
    if [ "$wm" = none ]; then ! full_screen "$board"; else full_screen "$board"; fi
}
describe_place() { echo "$(geometry "$board"), $(xprop -id "$board" _NET_WM_STATE 2>/dev/null), $(describe "$board"); monitors: $(monitors)"; }
await_cover() { within covers "$1" || fail "$2: the window is not covering $1 but at $(describe_place)"; }
on_a="0,0 1280x1024" on_b="1280,0 1280x1024"
store_unchanged() { cmp -s "$work/config/quorvel/registry.reg" "$work/stored.reg" || fail "$1 changed the settings"; }

if [ "$wm" != i3 ]; then
    # 7. No place stored: the window covers the only monitor, takes the projector plugged in after the start
    # (the second monitor), comes back from MINIMIZE full screen there, and goes back when it is unplugged.
    stop_quorvel
    write_settings 0
    cp "$work/config/quorvel/registry.reg" "$work/stored.reg"
    start_quorvel
    await_cover "$on_a" "one monitor"
    plug B 1280
    await_cover "$on_b" "the projector plugged in"
    feed minimize
    within off_screen "$board" || fail "MINIMIZE did not take the window off the screen"
    feed report "$report"
    await_cover "$on_b" "restored by a report"
    unplug B
    await_cover "$on_a" "the projector unplugged"
    # A projector plugged and pulled at once: the monitors settle as they were, and the window never moved.
    command -v xev >/dev/null || fail "xev is not installed"
    xev -id "$board" -event structure -event property >"$work/events" 2>&1 &
    xev_pid=$!
    # Listening once it sees a property change.
    listening() { xprop -id "$board" -f _QUORVEL_TEST 8s -set _QUORVEL_TEST x; grep -q PropertyNotify "$work/events"; }
    within listening || fail "xev did not start"
    plug B 1280
    unplug B
    # openbox itself pushes the window about as the monitors change; the program puts it back.
    await_cover "$on_a" "a projector came and went"
    stays covers "$on_a" || fail "the window left its monitor after a projector came and went: $(describe_place)"
    kill "$xev_pid" 2>/dev/null || true
    wait "$xev_pid" 2>/dev/null || true
    ! grep -q 'ConfigureNotify.*(1280,0), width 1280' "$work/events" ||
        fail "the window moved to a projector that came and went"
    store_unchanged "following the monitors"
    echo "ok [$wm]: no place stored: full cover, plugging, unplugging"

    # 8. A stored place on the projector while it is missing: the default place meanwhile, the stored one
    # again once the projector is plugged in, nothing written. A stored place that is no monitor's rectangle
    # stays an ordinary window.
    store_place_on_b() {
        write_settings 0
        add_setting SetX dword:00000500
        add_setting SetY dword:00000000
        add_setting SetWidth dword:00000500
        add_setting SetHeight dword:00000400
    }
    stop_quorvel
    store_place_on_b
    cp "$work/config/quorvel/registry.reg" "$work/stored.reg"
    start_quorvel
    await_cover "$on_a" "a stored place on a missing monitor"
    plug B 1280
    await_cover "$on_b" "the stored place's monitor plugged in"
    unplug B
    await_cover "$on_a" "the stored place's monitor unplugged"
    store_unchanged "a stored place on a missing monitor"
    stop_quorvel
    write_settings 0
    add_setting SetX dword:00000064
    add_setting SetY dword:00000064
    add_setting SetWidth dword:00000280
    add_setting SetHeight dword:000001e0
    start_quorvel
    within [ "$(geometry "$board")" = "100,100 640x480" ] || fail "a stored place of 100,100 640x480 is at $(describe_place)"
    ! full_screen "$board" || fail "a stored place that is no monitor's rectangle is full screen"
    echo "ok [$wm]: a stored place on a missing monitor, an ordinary stored place"

    # 9. "Show on": the board covers the chosen monitor wherever it goes, and "Place from preferences" gives
    # the place back to the settings (stored on B). The menu lists A and B in Qt's order, which after
    # monitors came and went need not be the X server's: a monitor's entry is taken by its place only while
    # the monitors are as they were at the start (A, then B). SHOT=path keeps screenshots of the menu.
    # Opens the menu (by its key: openbox keeps a click on a full-screen window), then "Show on", and takes
    # the entry so many steps below the first ("Up": the last one, "Place from preferences").
    show_on() {
        local attempt
        # The pointer goes to a corner, away from the menu, which would otherwise take its entry from under it.
        xdotool mousemove 2 2
        for attempt in 1 2 3 4 5; do
            # The key goes to the window with the focus; a window manager may hand it on a moment later.
            if [ "$wm" = none ]; then
                xdotool windowfocus --sync "$board" 2>/dev/null || true
            else
                xdotool windowactivate --sync "$board" 2>/dev/null || true
            fi
            within [ "$(xdotool getwindowfocus 2>/dev/null)" = "$board" ] || continue
            xdotool key Menu
            within [ "$(popups)" -ge 1 ] && break
        done
        [ "$(popups)" -ge 1 ] || fail "the context menu did not open; the focus is on $(xdotool getwindowfocus 2>/dev/null)"
        xdotool key Down Down Right
        within [ "$(popups)" -ge 2 ] || fail "the \"Show on\" menu did not open"
        if [ "$1" = Up ]; then xdotool key Up; else for _ in $(seq "$1"); do xdotool key Down; done; fi
        [ -z "${SHOT:-}" ] || import -window root "$SHOT-$1.png"
        xdotool key Return
        within [ "$(popups)" -eq 0 ] || fail "the menu did not close"
    }
    stored_monitor() { sed -n 's/^"SetMonitor"="\(.*\)"$/\1/p' "$work/config/quorvel/registry.reg"; }
    # Under openbox, keys reach the menu of a full-screen window only now and then, and the monitors' burst
    # of changes below reaches the window manager and Qt in either order: the menu is driven on the bare
    # server, the stored name on both.
    if [ "$wm" = none ]; then
        stop_quorvel
        store_place_on_b
        plug B 1280
        start_quorvel
        await_cover "$on_b" "two monitors, the place stored on B"
        show_on 0
        await_cover "$on_a" "\"Show on\" A"
        [ "$(stored_monitor)" = A ] || fail "SetMonitor is '$(stored_monitor)' after \"Show on\" A"
        # The monitors change places, in a burst of changes: the board goes with A.
        plug B 0
        plug A 1280 screen
        await_cover "$on_b" "monitor A moved to the right"
        plug A 0 screen
        plug B 1280
        await_cover "$on_a" "monitor A moved back"
        show_on Up
        await_cover "$on_b" "\"Place from preferences\""
        within [ -z "$(stored_monitor)" ] || fail "SetMonitor is '$(stored_monitor)' after \"Place from preferences\""
        grep -q '^"SetMonitor"=""$' "$work/config/quorvel/registry.reg" || fail "SetMonitor was not cleared"
    fi
    # A stored name of a monitor that is missing: the stored place (A) meanwhile, the named monitor once it is
    # plugged in, the stored place again when it goes.
    stop_quorvel
    unplug B
    write_settings 0
    add_setting SetX dword:00000000
    add_setting SetY dword:00000000
    add_setting SetWidth dword:00000500
    add_setting SetHeight dword:00000400
    add_setting SetMonitor '"B"'
    cp "$work/config/quorvel/registry.reg" "$work/stored.reg"
    start_quorvel
    await_cover "$on_a" "the named monitor missing"
    plug B 1280
    await_cover "$on_b" "the named monitor plugged in"
    unplug B
    await_cover "$on_a" "the named monitor unplugged"
    store_unchanged "a named monitor coming and going"
    echo "ok [$wm]: \"Show on\""
fi

kill -0 "$quorvel_pid" 2>/dev/null || fail "the program ended"
echo "PASS [$wm]"
