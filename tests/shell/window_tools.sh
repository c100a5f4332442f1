# Checks on X windows for the screen tests, sourced by them.

# Waits up to 5 seconds for a check to hold.
within() {
    for _ in $(seq 50); do "$@" && return 0; sleep 0.1; done
    return 1
}

# Holds for 1.5 seconds: longer than the program waits for a window manager to carry out an iconify.
stays() {
    for _ in $(seq 15); do "$@" || return 1; sleep 0.1; done
}

# The window's place and size as "x,y wxh", and whether it is full screen.
geometry() {
    xwininfo -id "$1" 2>/dev/null | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
        /Width:/{w=$NF} /Height:/{h=$NF} END{print x "," y " " w "x" h}'
}
full_screen() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_FULLSCREEN; }

# The outermost window holding the given one: its window manager's frame, if any.
frame() {
    local id=$1 parent
    while parent=$(xwininfo -id "$id" -tree | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p') &&
        [ -n "$parent" ] && ! xwininfo -id "$parent" | grep -q '(the root window)'; do
        id=$parent
    done
    printf '0x%x\n' "$id"
}

# The board of the given process: its window titled exactly "Quorvelite", waited for up to 10 seconds.
await_board() {
    local id
    for _ in $(seq 100); do
        for id in $(xdotool search --name '^Quorvelite$' 2>/dev/null); do
            [ "$(xprop -id "$id" _NET_WM_PID 2>/dev/null | sed -n 's/^.* = //p')" = "$1" ] && { echo "$id"; return 0; }
        done
        sleep 0.1
    done
    return 1
}

# How many of the program's menus are on the screen: its top-level windows that bypass the window manager.
popups() {
    local id n=0
    for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "Quorvel": ("quorvel".*/\1/p'); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && n=$((n + 1))
    done
    echo "$n"
}

# A property of a window as its quoted text, or nothing.
property() { xprop -id "$1" "$2" 2>/dev/null | sed -n 's/^[^=]*= "\(.*\)"$/\1/p'; }
titles() {
    local id
    for id in $(xdotool search --name Quorv 2>/dev/null); do
        printf '%s: "%s" / "%s"; ' "$id" "$(property "$id" _NET_WM_NAME)" "$(property "$id" WM_NAME)"
    done
}
# The program's window (the process $quorvel_pid) whose caption, in both of the window's title properties, is
# exactly the one given; with "shown", only one on the screen (Qt's hidden client leader window carries the
# application's name).
find_window() {
    local id
    for id in $(xdotool search --name "^$1\$" 2>/dev/null); do
        [ "$(xprop -id "$id" _NET_WM_PID 2>/dev/null | sed -n 's/^.* = //p')" = "$quorvel_pid" ] || continue
        [ "${2:-}" != shown ] || on_screen "$id" || continue
        if [ "$(property "$id" _NET_WM_NAME)" = "$1" ] && [ "$(property "$id" WM_NAME)" = "$1" ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
await_window() {
    for _ in $(seq 100); do find_window "$@" && return 0; sleep 0.1; done
    return 1
}
map_state() { xwininfo -id "$1" 2>/dev/null | sed -n 's/^ *Map State: //p'; }
iconic() { xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }
on_screen() { [ "$(map_state "$1")" = IsViewable ] && ! iconic "$1"; }
off_screen() { ! on_screen "$1"; }
describe() { echo "map state $(map_state "$1"), $(xprop -id "$1" WM_STATE 2>/dev/null | grep 'window state' || echo 'no WM_STATE')"; }

# Ends the program the test started ($quorvel_pid) and waits for it.
stop_quorvel() {
    if [ -n "$quorvel_pid" ]; then
        kill "$quorvel_pid" 2>/dev/null || true
        wait "$quorvel_pid" 2>/dev/null || true
        quorvel_pid=""
    fi
}
# Ends the given processes, each waited for, so that a display is free again for the next test.
stop_processes() {
    local pid
    for pid in "$@"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
