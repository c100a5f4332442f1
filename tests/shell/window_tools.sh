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
