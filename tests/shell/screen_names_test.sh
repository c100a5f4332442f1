#!/usr/bin/env bash
# Runs the real program and checks that the monitor named by "SetMonitor" is found by the name the user knows it
# by, after a restart of the board and after the monitor was unplugged and plugged in again:
# - under sway (headless, through XWayland, which names its outputs XWAYLAND0, XWAYLAND1, ... in the order they
#   come): by the compositor's name, HEADLESS-1, as the outputs change places, and of an output plugged in while
#   the board runs; by XWayland's name as stored before (sway 1.7 can neither take a headless output away nor
#   turn one off, so a replug of one is not tested);
# - under kwin (on a virtual framebuffer with two outputs, through XWayland): by the compositor's name of the
#   first output, as it tells it to its Wayland clients, also after that output was turned off and on again
#   while the board runs (with kscreen-doctor), when XWayland names it anew;
# - under both, "Show on" in the board's menu lists the outputs by the compositor's names and stores the choice so;
# - on a bare X server with RandR monitors: by the monitor's name, stored with a maker and model that the
#   monitor does not report, after a restart and a replug; and, its output given a monitor's EDID, listed by
#   "Show on" with the maker, model and serial number the EDID tells, found after a restart, a replug, and by
#   those alone under another name.
# Usage: screen_names_test.sh sway|kwin|none QUORVEL QUORVEL-SEND REPORT.json
# Exit code 77: skipped (a tool or the compositor is missing or cannot start).
set -euo pipefail

kind=$1 quorvel=$2 send=$3 report=$4
skip() { echo "SKIPPED [$kind]: $*"; exit 77; }
# shellcheck source=window_tools.sh
source "$(dirname "$0")/window_tools.sh"
# shellcheck source=compositors.sh
source "$(dirname "$0")/compositors.sh"

tools=(xdotool xprop xwininfo xrandr)
case $kind in
    sway) tools+=(sway swaymsg Xwayland xhost jq setpriv) ;;
    kwin) tools+=(kwin_wayland Xwayland dbus-daemon kscreen-doctor) ;;
    none) tools+=(Xvfb python3) ;;
    *) echo "unknown desktop '$kind'" >&2; exit 2 ;;
esac
for tool in "${tools[@]}"; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done

work=$(mktemp -d) home=$(mktemp -d)
wm_pid="" bus_pid="" quorvel_pid="" launcher_pid=""
cleanup() {
    stop_quorvel
    for pid in $launcher_pid $wm_pid $bus_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work" "$home"
}
trap cleanup EXIT
# A command that fails outside a test of it ends the script: it says which.
trap 'echo "FAIL [$kind]: line $LINENO: $BASH_COMMAND"' ERR
fail() {
    echo "FAIL [$kind]: $*"
    [ -f "$work/quorvel.log" ] && cat "$work/quorvel.log"
    kill -0 "$wm_pid" 2>/dev/null || { echo "The display server ended:"; tail -n 30 "$home"/*.log; }
    exit 1
}

# The compositor's Wayland socket, for the board to ask for the outputs' names; its programs are given it.
wayland_socket() {
    local socket
    socket=$(find "$1" -maxdepth 1 -type s -name 'wayland-*' -print -quit)
    [ -n "$socket" ] || fail "the compositor has no Wayland socket"
    echo "$socket"
}

# sway runs headless with two outputs; kwin on a virtual framebuffer with two. The board is given their Wayland
# sockets, as their programs are.
start_sway() {
    printf 'xwayland enable\n' >"$home/config"
    start_sway_in "$home"
    swaymsg create_output >/dev/null
    WAYLAND_DISPLAY=$(wayland_socket "$home")
    export WAYLAND_DISPLAY
}
start_kwin() {
    start_kwin_in "$home"
    WAYLAND_DISPLAY=$(wayland_socket "$home/run")
    export WAYLAND_DISPLAY
    # kscreen-doctor hands its changes to a helper on kwin's session bus; started by the bus, the helper would not
    # know the compositor, so it is started here, as a Wayland client of kwin.
    local launcher
    launcher=$(find /usr/lib -path '*/kf5/kscreen_backend_launcher' -print -quit)
    [ -n "$launcher" ] || skip "kscreen's helper kscreen_backend_launcher is not installed"
    find /usr/lib -path '*/qt5/plugins/platforms/libqwayland-generic.so' | grep -q . ||
        skip "Qt 5's Wayland platform (qtwayland5), which kscreen-doctor needs, is not installed"
    DBUS_SESSION_BUS_ADDRESS=$kwin_bus QT_QPA_PLATFORM=wayland "$launcher" >"$home/kscreen.log" 2>&1 &
    launcher_pid=$!
}
# Changes kwin's outputs as its display settings do, with kscreen-doctor's settings ("output.Virtual-0.disable"),
# and waits until XWayland has the number of monitors given.
kwin_outputs() {
    local monitors=$1
    shift
    DBUS_SESSION_BUS_ADDRESS=$kwin_bus QT_QPA_PLATFORM=wayland timeout 20 kscreen-doctor "$@" >>"$home/kscreen.log" 2>&1 ||
        fail "kscreen-doctor could not set $*: $(tail -n 5 "$home/kscreen.log")"
    within [ "$(x_monitors 2>/dev/null | wc -l)" -eq "$monitors" ] || within [ "$(x_monitors 2>/dev/null | wc -l)" -eq "$monitors" ] ||
        fail "kwin did not set $*: XWayland's monitors are $(x_monitors | paste -sd';')"
}

# A bare X server with three RandR monitors side by side: A on the screen's output, B and C projectors.
start_none() {
    Xvfb -displayfd 3 -screen 0 3840x1024x24 -nolisten tcp -noreset 3>"$home/display" >"$home/xvfb.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 100); do [ -s "$home/display" ] && break; sleep 0.05; done
    DISPLAY=":$(cat "$home/display")"
    export DISPLAY
    unset WAYLAND_DISPLAY
    xprop -root >/dev/null 2>&1 || fail "Xvfb did not start"
    plug A 0 screen
    plug B 1280
    plug C 2560
}
plug() {
    xrandr --delmonitor "$1" >/dev/null 2>&1 || true
    xrandr --setmonitor "$1" "1280/338x1024/270+$2+0" "${3:-none}" >/dev/null
}

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" HOME="$work"
unset QT_QPA_PLATFORM
"start_$kind"
xprop -root >/dev/null 2>&1 || fail "this user may not use the X display $DISPLAY"

# The X server's monitors as "NAME x,y wxh", one a line.
x_monitors() {
    xrandr --listmonitors |
        sed -n 's|^ *[0-9]*: [+*]*\([^ ]*\) \([0-9]*\)/[0-9-]*x\([0-9]*\)/[0-9-]*+\([0-9-]*\)+\([0-9-]*\) .*|\1 \4,\5 \2x\3|p'
}
x_area() { x_monitors | awk -v name="$1" '$1 == name { print $2 " " $3 }'; }

# The settings: nothing but the monitor's name. A caption puts a dash between the name and the maker.
dash=$(printf '\342\200\224')
store_monitor() {
    mkdir -p "$work/config/quorvel"
    printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellarin\\Quorvel]\n"AutoHideTime"=dword:00000000\n"SetMonitor"="%s"\n' "$1" \
        >"$work/config/quorvel/registry.reg"
}

start_quorvel() {
    "$quorvel" >>"$work/quorvel.log" 2>&1 &
    quorvel_pid=$!
    board=$(await_board "$quorvel_pid") || fail "the program showed no window titled 'Quorvelite'"
    "$send" report "$report"
}

# Whether the board covers the area "x,y wxh" (full screen where a compositor runs).
covers() {
    [ -n "$1" ] && [ "$(geometry "$board")" = "$1" ] || return 1
    [ "$kind" = none ] || full_screen "$board"
}
await_cover() {
    within covers "$1" || within covers "$1" ||
        fail "$2: the board is at $(geometry "$board"), not on $1; the X server's monitors: $(x_monitors | paste -sd';')"
}

# "Show on" in the board's menu, opened by its key once the compositor has given the board the focus: its first
# entry. Then the monitor's line stored, and its name.
choose_first_monitor() {
    local attempt
    # A key that comes while the menu is still opening may be lost: then the whole choice is made again.
    for attempt in 1 2 3 4 5; do
        if [ "$kind" = sway ]; then
            # Refused while sway does not manage the window yet.
            swaymsg "[id=$((board))] focus" >/dev/null || true
        elif [ "$kind" = none ]; then
            # No window manager to ask.
            xdotool windowfocus --sync "$board" 2>/dev/null || true
        else
            xdotool windowactivate --sync "$board" 2>/dev/null || true
        fi
        within [ "$(xdotool getwindowfocus 2>/dev/null)" = "$((board))" ] || continue
        xdotool key Menu
        within [ "$(popups)" -ge 1 ] || continue
        sleep 0.5
        xdotool key Down Down Right
        within [ "$(popups)" -ge 2 ] || { xdotool key Escape; continue; }
        sleep 0.5
        xdotool key Return
        within [ "$(popups)" -eq 0 ] || { xdotool key Escape Escape; continue; }
        within [ -n "$(stored_monitor)" ] && break
    done
    [ -n "$(stored_monitor)" ] || fail "\"Show on\" stored nothing; the focus is on $(xdotool getwindowfocus 2>/dev/null)"
    chosen=$(stored_monitor)
    chosen_name=${chosen%% *}
    echo "ok [$kind]: \"Show on\" stored '$chosen'"
}
stored_monitor() { sed -n 's/^"SetMonitor"="\(.*\)"$/\1/p' "$work/config/quorvel/registry.reg"; }

case $kind in
    sway)
        # The output's place as the compositor tells it.
        output_area() {
            swaymsg -t get_outputs | jq -r --arg name "$1" '.[] | select(.name == $name and .active)
                | "\(.rect.x),\(.rect.y) \(.rect.width)x\(.rect.height)"'
        }
        x_name() { x_monitors | awk -v area="$(output_area "$1")" '$2 " " $3 == area { print $1 }'; }
        [ "$(x_monitors | cut -d' ' -f1 | paste -sd' ')" = "XWAYLAND0 XWAYLAND1" ] ||
            fail "XWayland's monitors are $(x_monitors | paste -sd';'), expected XWAYLAND0 and XWAYLAND1"
        # With nothing stored the board takes the second output: the first one, named, takes it there.
        store_monitor HEADLESS-1
        start_quorvel
        await_cover "$(output_area HEADLESS-1)" "HEADLESS-1 stored"
        stop_quorvel
        start_quorvel
        await_cover "$(output_area HEADLESS-1)" "HEADLESS-1 stored, the board restarted"
        # The outputs change places: the board goes with HEADLESS-1.
        swaymsg output HEADLESS-2 pos 0 0 >/dev/null || fail "sway did not move HEADLESS-2"
        swaymsg output HEADLESS-1 pos 1920 0 >/dev/null || fail "sway did not move HEADLESS-1"
        within [ "$(x_area "$(x_name HEADLESS-1)")" = "1920,0 $(output_area HEADLESS-1 | cut -d' ' -f2)" ] ||
            fail "XWayland did not follow the outputs: $(x_monitors | paste -sd';')"
        await_cover "$(output_area HEADLESS-1)" "HEADLESS-1 moved to the right"
        # A monitor stored with its maker and model, plugged in while the board runs: XWAYLAND2 in X.
        stop_quorvel
        store_monitor "HEADLESS-3 $dash headless"
        start_quorvel
        await_cover "$(output_area HEADLESS-2)" "HEADLESS-3 stored, not yet plugged in"
        swaymsg create_output >/dev/null || fail "sway made no third output"
        within [ -n "$(output_area HEADLESS-3)" ] || fail "sway made no third output"
        await_cover "$(output_area HEADLESS-3)" "HEADLESS-3 plugged in, $(x_name HEADLESS-3) in X"
        # An old name: XWayland's own, as the board stored it before it knew the compositor's.
        stop_quorvel
        store_monitor "$(x_name HEADLESS-1)"
        start_quorvel
        await_cover "$(output_area HEADLESS-1)" "XWayland's name of HEADLESS-1 stored"
        # "Show on" lists the outputs by sway's names, with maker and model, and stores the one chosen so.
        store_monitor ""
        stop_quorvel
        start_quorvel
        choose_first_monitor
        [[ $chosen =~ ^HEADLESS-[0-9]+\ $dash\ headless$ ]] || fail "\"Show on\" stored '$chosen'"
        await_cover "$(output_area "$chosen_name")" "\"Show on\" $chosen"
        stop_quorvel
        start_quorvel
        await_cover "$(output_area "$chosen_name")" "$chosen chosen, the board restarted"
        ;;
    kwin)
        # kwin's outputs by their Wayland names, as the compositor's log does not tell them: the virtual
        # backend's are "Virtual-0" and "Virtual-1", XWayland's XWAYLAND0 and XWAYLAND1.
        first=$(x_area XWAYLAND0) second=$(x_area XWAYLAND1)
        [ -n "$first" ] && [ -n "$second" ] || fail "XWayland's monitors are $(x_monitors | paste -sd';')"
        store_monitor ""
        start_quorvel
        await_cover "$second" "nothing stored"
        stop_quorvel
        store_monitor Virtual-0
        start_quorvel
        await_cover "$first" "Virtual-0 stored"
        stop_quorvel
        start_quorvel
        await_cover "$first" "Virtual-0 stored, the board restarted"
        # Virtual-0 turned off and on again while the board runs: XWayland names it anew. kwin puts the outputs on
        # top of each other then, so the settings put them side by side again, as a user's display settings do,
        # and make Virtual-0 the primary one: the default place, the second monitor, is then Virtual-1.
        kwin_outputs 1 output.Virtual-0.disable
        await_cover "$(x_monitors | awk '{ print $2 " " $3 }')" "Virtual-0 turned off"
        kwin_outputs 2 output.Virtual-0.enable output.Virtual-0.position.0,0 output.Virtual-1.position.1280,0 \
            output.Virtual-0.priority.1 output.Virtual-1.priority.2
        renamed=$(x_monitors | awk '$1 != "XWAYLAND1" { print $1 }')
        [[ $renamed =~ ^XWAYLAND[2-9] ]] || fail "XWayland kept Virtual-0's name: $(x_monitors | paste -sd';')"
        within [ "$(x_area "$renamed")" = "$first" ] || fail "kwin did not put Virtual-0 back: $(x_monitors | paste -sd';')"
        await_cover "$first" "Virtual-0 turned on again, $renamed in X"
        stop_quorvel
        start_quorvel
        await_cover "$first" "Virtual-0 turned on again, $renamed in X, the board restarted"
        stop_quorvel
        store_monitor "Virtual-1 $dash Maker Model 4711"
        start_quorvel
        await_cover "$second" "Virtual-1 stored with a maker, model and serial number"
        # "Show on" lists the outputs by kwin's names and stores the one chosen so.
        stop_quorvel
        store_monitor ""
        start_quorvel
        choose_first_monitor
        [[ $chosen =~ ^Virtual-[01]($|\ $dash\ ) ]] || fail "\"Show on\" stored '$chosen'"
        area=$first
        [ "$chosen_name" = Virtual-0 ] || area=$second
        await_cover "$area" "\"Show on\" $chosen"
        stop_quorvel
        start_quorvel
        await_cover "$area" "$chosen chosen, the board restarted"
        ;;
    none)
        area_b=$(x_area B) area_c=$(x_area C)
        # Stored with a maker and model that Xvfb's monitors do not report: found by its name, not the default
        # second monitor.
        store_monitor "C $dash EPSON EB-1781W X1"
        start_quorvel
        await_cover "$area_c" "C stored with a maker"
        stop_quorvel
        start_quorvel
        await_cover "$area_c" "C stored with a maker, the board restarted"
        xrandr --delmonitor C >/dev/null
        await_cover "$area_b" "C unplugged"
        plug C 2560
        await_cover "$area_c" "C plugged in again"
        # Monitor A's output given a monitor's EDID, as a real monitor tells it: "Show on" lists A with the maker's
        # id, the model and the serial number, and stores it so.
        stop_quorvel
        "$(dirname "$0")/set_edid.py" screen QVL "Board 27" SB0042
        store_monitor ""
        start_quorvel
        choose_first_monitor
        [ "$chosen" = "A $dash QVL Board 27 SB0042" ] || fail "\"Show on\" stored '$chosen'"
        area_a=$(x_area A)
        await_cover "$area_a" "\"Show on\" $chosen"
        stop_quorvel
        start_quorvel
        await_cover "$area_a" "$chosen chosen, the board restarted"
        # A taken away: its display stays on the screen's output, which X then shows as a monitor of its own.
        xrandr --delmonitor A >/dev/null
        await_cover "$(x_area screen)" "A unplugged, its display on the screen's output"
        plug A 0 screen
        await_cover "$area_a" "A plugged in again"
        # The same display stored on another monitor's name: found by its maker, model and serial number.
        stop_quorvel
        store_monitor "Z $dash QVL Board 27 SB0042"
        start_quorvel
        await_cover "$area_a" "the display stored on another name"
        ;;
esac
kill -0 "$quorvel_pid" 2>/dev/null || fail "the program ended"
echo "PASS [$kind]"
