#!/usr/bin/env bash
# Runs the real program under GNOME Shell, headless with one virtual monitor of 1920 x 1080, through XWayland, and
# checks that the board covers the whole monitor full screen (not maximized into the work area under the top bar),
# also after MINIMIZE and a report; that the shell's overview, open at the session's start, closes through the
# shell's OverviewActive property; and, from the shell's own screenshot, that the board's picture is all that
# shows: no top bar over it.
# With QUORVEL_GNOME_NAMES=1 in the environment, it checks instead, with two monitors, that the monitor named by
# its connector in "SetMonitor" is found through XWayland after a restart and after it was turned off and on.
# Too heavy for every test run: packages by `scripts/install-deps.sh gnome`, run by hand as root (for the
# namespaces; the shell and the board then run as nobody, as a desktop user would), from the source folder after
# a build:
#   tests/shell/gnome_headless_test.sh [QUORVEL QUORVEL-SEND REPORT.json]
# With QUORVEL_GNOME_WALL=1, two monitors side by side and a stored place over both: the board spans the wall.
# Exit code 77: skipped (a tool is missing, or the namespaces or the shell cannot be had).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
quorvel=$(realpath "${1:-build/quorvel}") send=$(realpath "${2:-build/quorvel-send}")
report=$(realpath "${3:-$here/data/screen-report.json}")
skip() { echo "SKIPPED [gnome]: $*"; exit 77; }
# shellcheck source=window_tools.sh
source "$here/window_tools.sh"

for tool in gnome-shell gjs Xwayland dbus-daemon gdbus xdotool xprop xwininfo import convert compare unshare ip \
    setpriv timeout; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
for file in "$quorvel" "$send" "$report"; do [ -e "$file" ] || skip "$file is missing (build first)"; done

# The shell wants the system bus and takes /run/systemd for a sign of a systemd session: it gets a system bus
# of its own and an empty /run/systemd, in a mount namespace of its own, with a network namespace for the
# feed's fixed port and a folder of X sockets where its display is the only one. The rest runs as nobody: run by
# root, the shell greets the session with a notice about a privileged user, over the board.
if [ "${QUORVEL_GNOME_NAMESPACE:-}" != own ]; then
    unshare -m -n true 2>/dev/null || skip "no mount and network namespaces for this user"
    as=()
    [ "$(id -u)" -ne 0 ] || as=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
    QUORVEL_GNOME_NAMESPACE=own exec unshare -m -n --propagation private bash -c \
        'ip link set lo up && mkdir -p /run/systemd /run/dbus /tmp/.X11-unix && mount -t tmpfs tmpfs /run/systemd &&
         mount -t tmpfs -o mode=1777 tmpfs /run/dbus && mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix &&
         exec "${@:4}" bash "$0" "$1" "$2" "$3"' \
        "$0" "$quorvel" "$send" "$report" "${as[@]}"
fi
[ "$(id -u)" -ne 0 ] || skip "the shell would run as root"

# No X tool, bus call or program here may hang the test: each gets a few seconds.
xprop() { timeout 5 "$(type -P xprop)" "$@"; }
xwininfo() { timeout 5 "$(type -P xwininfo)" "$@"; }
xdotool() { timeout 5 "$(type -P xdotool)" "$@"; }
import() { timeout 10 "$(type -P import)" "$@"; }
gdbus() { timeout 10 "$(type -P gdbus)" "$@"; }

work=$(mktemp -d)
pids=() quorvel_pid=""
cleanup() {
    [ -z "$quorvel_pid" ] || kill "$quorvel_pid" 2>/dev/null || true
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL [gnome]: $*"
    [ -f "$work/quorvel.log" ] && { echo "The program said:"; cat "$work/quorvel.log"; }
    echo "The shell said:"
    tail -n 30 "$work/shell.log"
    exit 1
}

# The buses: the system one at its usual place (in this namespace), the session one in the work folder.
cat >"$work/system.conf" <<'EOF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$work/system.conf" --nofork --nopidfile >"$work/system-bus.log" 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/session-bus" DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket
dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" >"$work/session-bus.log" 2>&1 &
pids+=($!)
within [ -S /run/dbus/system_bus_socket ] && within [ -S "$work/session-bus" ] ||
    skip "the buses did not start: $(cat "$work/system-bus.log" "$work/session-bus.log")"

mkdir -m 700 "$work/runtime"
export HOME="$work" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" GSETTINGS_BACKEND=memory
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_SESSION_TYPE XDG_CURRENT_DESKTOP
# Without a display manager the shell has no lock screen and says so in a notice over the board, once for a user:
# this one has been told already.
mkdir -p "$work/.local/share/gnome-shell" && touch "$work/.local/share/gnome-shell/lock-warning-shown"
# With QUORVEL_GNOME_NAMES=1, the monitors' names instead of the board's state: two monitors side by side; with
# QUORVEL_GNOME_WALL=1, a wall of two monitors.
monitors=(--virtual-monitor 1920x1080) whole_monitor="0,0 1920x1080"
[ -z "${QUORVEL_GNOME_NAMES:-}" ] || monitors=(--virtual-monitor 1280x1024 --virtual-monitor 1280x1024)
[ "${QUORVEL_GNOME_WALL:-}" != 1 ] || monitors+=(--virtual-monitor 1920x1080) whole_monitor="0,0 3840x1080"
gnome-shell --headless --wayland "${monitors[@]}" >"$work/shell.log" 2>&1 &
pids+=($!)
shell_up() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.gnome.Shell 2>/dev/null | grep -q true
}
for _ in $(seq 300); do shell_up && break; kill -0 "${pids[-1]}" 2>/dev/null || break; sleep 0.1; done
shell_up || skip "GNOME Shell did not start: $(tail -n 10 "$work/shell.log")"
shell_property() {
    gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.freedesktop.DBus.Properties."$1" org.gnome.Shell "$2" ${3:+"$3"}
}
echo "$(gnome-shell --version) is up"

# The X display for programs, as the shell tells it (it keeps another one for its own services). XWayland starts
# when the first program connects.
for _ in $(seq 100); do
    display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$work/shell.log")
    [ -n "$display" ] && break
    sleep 0.1
done
[ -n "$display" ] || fail "the shell has no X display"
export DISPLAY=$display
# XWayland lets on the holders of the shell's cookie.
XAUTHORITY=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name '.mutter-Xwaylandauth.*' -print -quit)
[ -n "$XAUTHORITY" ] || fail "the shell made no X cookie"
export XAUTHORITY
for _ in $(seq 300); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "XWayland does not answer on $DISPLAY"

# 1. The overview is open at the start, and closes when OverviewActive is set false.
overview() { shell_property Get OverviewActive | grep -q "<$1>"; }
within overview true || fail "the overview is not open at the start: $(shell_property Get OverviewActive)"
shell_property Set OverviewActive '<false>' >/dev/null
within overview false || fail "the overview stays open: $(shell_property Get OverviewActive)"
stays overview false || fail "the overview opened again"
echo "ok [gnome]: the overview closed through OverviewActive"

# 2 (with QUORVEL_GNOME_NAMES=1). "SetMonitor" naming mutter's first monitor by its connector finds it through
# XWayland, which names it XWAYLAND0, after a restart of the board, and after the monitor was turned off and on
# again, when XWayland names it anew. The monitors and their places come from mutter's display configuration.
if [ -n "${QUORVEL_GNOME_NAMES:-}" ]; then
    # mutter's monitors in its arrangement, as "CONNECTOR x,y wxh" lines; or, given connectors, only those,
    # side by side in that order, each in its current mode.
    display_config() {
        timeout 20 gjs -c "
            const {Gio, GLib} = imports.gi;
            const call = (method, args) => Gio.DBus.session.call_sync('org.gnome.Mutter.DisplayConfig',
                '/org/gnome/Mutter/DisplayConfig', 'org.gnome.Mutter.DisplayConfig', method, args, null, 0, -1,
                null).deepUnpack();
            const [serial, monitors, logical] = call('GetCurrentState', null);
            // The current mode; for a monitor turned off, the preferred one.
            const flag = (mode, name) => mode[6][name] !== undefined && mode[6][name].deepUnpack();
            const mode = connector => {
                const modes = monitors.find(m => m[0][0] === connector)[1];
                return modes.find(m => flag(m, 'is-current')) || modes.find(m => flag(m, 'is-preferred')) || modes[0];
            };
            const wanted = ARGV;
            if (wanted.length === 0) {
                // Then maker, model and serial number, as a menu shows them.
                for (const [x, y, , , , [[connector, vendor, product, serial]]] of logical) {
                    const [, width, height] = mode(connector);
                    const about = [vendor, product, serial].filter((part, i) => part && (i === 0 || part !== vendor));
                    print([connector, x + ',' + y, width + 'x' + height, ...about].join(' '));
                }
            } else {
                let x = 0;
                const config = wanted.map((connector, i) => {
                    const [id, width] = mode(connector);
                    const place = [x, 0, 1.0, 0, i === 0, [[connector, id, {}]]];
                    x += width;
                    return place;
                });
                call('ApplyMonitorsConfig', new GLib.Variant('(uua(iiduba(ssa{sv}))a{sv})', [serial, 1, config, {}]));
            }" "$@" 2>>"$work/gjs.log"
    }
    listed=$(display_config) || fail "mutter's display configuration did not answer: $(cat "$work/gjs.log")"
    first=$(sed -n 1p <<<"$listed" | cut -d' ' -f1) first_area=$(sed -n 1p <<<"$listed" | cut -d' ' -f2,3)
    first_identity=$(sed -n 1p <<<"$listed" | cut -d' ' -f4-)
    second=$(sed -n 2p <<<"$listed" | cut -d' ' -f1)
    [ -n "$first" ] && [ -n "$second" ] || fail "mutter has not two monitors: $listed"
    echo "mutter's monitors: $(paste -sd';' <<<"$listed")"
    x_name() {
        xrandr --listmonitors | sed -n "s|^ *[0-9]*: [+*]*\([^ ]*\) \([0-9]*\)/[0-9-]*x\([0-9]*\)/[0-9-]*+\([0-9-]*\)+\([0-9-]*\) .*|\4,\5 \2x\3 \1|p" |
            sed -n "s/^$1 //p"
    }
    before=$(x_name "$first_area")
    case $before in XWAYLAND*) ;; *) fail "XWayland calls $first '$before', expected XWAYLAND...";; esac
    mkdir -p "$work/config/quorvel"
    printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellarin\\Quorvel]\n"AutoHideTime"=dword:00000000\n"SetMonitor"="%s"\n' \
        "$first" >"$work/config/quorvel/registry.reg"
    WAYLAND_DISPLAY=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -type s -name 'wayland-*' -print -quit)
    [ -n "$WAYLAND_DISPLAY" ] || fail "the shell has no Wayland socket"
    export WAYLAND_DISPLAY
    start_board() {
        [ -z "$quorvel_pid" ] || { kill "$quorvel_pid"; wait "$quorvel_pid" 2>/dev/null || true; }
        "$quorvel" >>"$work/quorvel.log" 2>&1 &
        quorvel_pid=$!
        board=$(await_board "$quorvel_pid") || fail "no window titled 'Quorvelite'"
    }
    on() {
        [ "$(geometry "$board")" = "$1" ] && xprop -id "$board" _NET_WM_STATE 2>/dev/null | grep -q FULLSCREEN
    }
    await_on() {
        within on "$1" || within on "$1" || fail "$2: the board is at $(geometry "$board"), not full screen on $1; \
XWayland's monitors: $(xrandr --listmonitors | tail -n +2 | paste -sd';'); mutter's: $(display_config | paste -sd';')"
    }
    start_board
    await_on "$first_area" "$first stored"
    start_board
    await_on "$first_area" "$first stored, the board restarted"
    display_config "$second" || fail "mutter did not turn $first off: $(cat "$work/gjs.log")"
    await_on "$(display_config | sed -n "s/^$second \([^ ]* [^ ]*\).*/\1/p")" "$first turned off"
    display_config "$first" "$second" || fail "mutter did not turn $first on: $(cat "$work/gjs.log")"
    first_area=$(display_config | sed -n "s/^$first \([^ ]* [^ ]*\).*/\1/p")
    await_on "$first_area" "$first turned on again"
    after=$(x_name "$first_area")
    [ "$after" != "$before" ] || echo "note: XWayland kept the name $before for the monitor turned off and on"
    start_board
    await_on "$first_area" "$first stored, now $after in XWayland, the board restarted"
    # Stored with its maker, model and serial number on a connector that is gone: found by those.
    [ -n "$first_identity" ] || fail "mutter tells no maker, model or serial number of $first"
    sed -i "s|^\"SetMonitor\"=.*|\"SetMonitor\"=\"DP-9 $(printf '\342\200\224') $first_identity\"|" "$work/config/quorvel/registry.reg"
    start_board
    await_on "$first_area" "$first_identity stored on the connector DP-9"
    kill -0 "$quorvel_pid" 2>/dev/null || fail "the program ended"
    echo "ok [gnome]: the monitor stored as $first found through XWayland's $before and $after, by a restart;"
    echo "ok [gnome]: and stored as $first_identity on another connector"
    echo "PASS [gnome]"
    exit 0
fi

# 2. The board: full screen over the whole monitor, its frame and all, not maximized into the work area; and
# again after MINIMIZE and a report.
mkdir -p "$work/config/quorvel"
printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellarin\\Quorvel]\n"AutoHideTime"=dword:00000000\n' \
    >"$work/config/quorvel/registry.reg"
[ "${QUORVEL_GNOME_WALL:-}" != 1 ] ||
    printf '"SetX"=dword:00000000\n"SetY"=dword:00000000\n"SetWidth"=dword:00000f00\n"SetHeight"=dword:00000438\n' \
        >>"$work/config/quorvel/registry.reg"
"$quorvel" >"$work/quorvel.log" 2>&1 &
quorvel_pid=$!
find_board() {
    local id
    for id in $(xdotool search --name '^Quorvelite$' 2>/dev/null); do
        [ "$(xprop -id "$id" _NET_WM_PID 2>/dev/null | sed -n 's/^.* = //p')" = "$quorvel_pid" ] &&
            xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'window state' && { echo "$id"; return 0; }
    done
    return 1
}
for _ in $(seq 100); do board=$(find_board) && break; sleep 0.1; done
[ -n "${board:-}" ] || fail "no window titled 'Quorvelite'"
for _ in $(seq 100); do grep -qi '^ *[0-9]*: [0-9A-F]*:5442 ' /proc/net/udp && break; sleep 0.05; done
timeout 10 "$send" report "$report" || fail "the report was not sent"

net_state() { xprop -id "$board" _NET_WM_STATE 2>/dev/null; }
on_screen() {
    [ "$(xwininfo -id "$board" 2>/dev/null | sed -n 's/^ *Map State: //p')" = IsViewable ] &&
        xprop -id "$board" WM_STATE 2>/dev/null | grep -q 'window state: Normal'
}
off_screen() { ! on_screen; }
# The shell's screenshot of the whole monitor, asked for under a name the shell lets take them.
screenshot() {
    rm -f "$work/shot.png"
    timeout 20 gjs -c "
        const {Gio, GLib} = imports.gi;
        const bus = Gio.DBus.session;
        bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'RequestName',
            new GLib.Variant('(su)', ['org.gnome.Screenshot', 4]), null, 0, -1, null);
        bus.call_sync('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot', 'org.gnome.Shell.Screenshot',
            'Screenshot', new GLib.Variant('(bbs)', [false, false, '$work/shot.png']), null, 0, -1, null);" \
        >"$work/gjs.log" 2>&1 && [ -s "$work/shot.png" ]
}
# Whether the screenshot is the board's own picture, pixel for pixel.
shows_board() {
    screenshot && import -window "$board" "$work/board.png" 2>/dev/null &&
        [ "$(compare -metric AE "$work/board.png" "$work/shot.png" null: 2>&1)" = 0 ]
}
covers() {
    [ "$(geometry "$board")" = "$whole_monitor" ] && [ "$(geometry "$(frame "$board")")" = "$whole_monitor" ] &&
        on_screen && net_state | grep -q _NET_WM_STATE_FULLSCREEN && ! net_state | grep -q MAXIMIZED
}
describe() {
    echo "at $(geometry "$board"), frame $(geometry "$(frame "$board")"), $(net_state),
$(xprop -id "$board" WM_STATE 2>/dev/null | grep 'window state')"
}
within covers || fail "the board does not cover the monitor: $(describe)"
stays covers || fail "the board left its place: $(describe)"
echo "ok [gnome]: full screen over the whole monitor ($whole_monitor), not maximized"
timeout 10 "$send" minimize || fail "MINIMIZE was not sent"
within off_screen || fail "MINIMIZE left the board on the screen: $(describe)"
timeout 10 "$send" report "$report" || fail "the report was not sent"
within covers || fail "a report did not bring the board back over the monitor: $(describe)"
stays covers || fail "the restored board left its place: $(describe)"
echo "ok [gnome]: full screen again after MINIMIZE and a report"
shows_board || fail "the shell's screenshot is not the board's picture: $(cat "$work/gjs.log")$(
    compare -metric AE "$work/board.png" "$work/shot.png" null: 2>&1) pixels differ"
echo "ok [gnome]: the shell's screenshot is the board's picture: no top bar over it"
kill -0 "$quorvel_pid" 2>/dev/null || fail "the program ended"
echo "PASS [gnome]"
