# Starts the Wayland compositors of the screen tests, sourced by them. Each runs XWayland for the program, which
# reaches it as any X client of this user does, and exports DISPLAY. They set wm_pid (and bus_pid, kwin's session
# bus), which the caller's clean-up stops, write their log to the folder given, and call the caller's skip and
# fail.

# sway, headless with one output, with the configuration in FOLDER/config. It refuses to run as root: it then runs
# as nobody, in the folder (its sockets, its log, its display's number), and lets this user onto its X display.
# Its commands name the outputs: HEADLESS-1, HEADLESS-2, ... in the order they come.
start_sway_in() {
    local home=$1 as=()
    if [ "$(id -u)" -eq 0 ]; then
        chown nobody: "$home"
        as=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
    fi
    "${as[@]}" env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$home" WLR_BACKENDS=headless \
        WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 sway -c "$home/config" >"$home/sway.log" 2>&1 &
    wm_pid=$!
    export SWAYSOCK
    for _ in $(seq 100); do
        SWAYSOCK=$(find "$home" -maxdepth 1 -name 'sway-ipc.*' -print -quit)
        [ -n "$SWAYSOCK" ] && swaymsg -t get_version >/dev/null 2>&1 && break
        kill -0 "$wm_pid" 2>/dev/null || break
        sleep 0.05
    done
    [ -n "$SWAYSOCK" ] && swaymsg -t get_version >/dev/null 2>&1 || skip "sway did not start: $(tail -n 5 "$home/sway.log")"
    # sway's programs know its X display and may let others on (a semicolon would end sway's command).
    local tell="echo \$DISPLAY >$home/display.new && mv $home/display.new $home/display"
    swaymsg exec "xhost +si:localuser:$(id -un) >/dev/null 2>&1 && $tell" >/dev/null || fail "sway took no command"
    for _ in $(seq 100); do [ -s "$home/display" ] && break; sleep 0.05; done
    DISPLAY=$(cat "$home/display" 2>/dev/null) || fail "sway's X display is not known"
    export DISPLAY
    xprop -root >/dev/null 2>&1 || fail "XWayland does not let this user on $DISPLAY"
}

# kwin on a virtual framebuffer with two outputs side by side (kwin calls them Virtual-0 and Virtual-1), with a
# session bus of its own at kwin_bus, for its screenshots, which it writes to the folder. Its Wayland socket is in
# FOLDER/run. The installed program carries a file capability that a process in a container may not be given,
# not even root's, so that it does not start at all: a copy without it runs instead.
start_kwin_in() {
    local home=$1
    cp "$(command -v kwin_wayland)" "$home/kwin_wayland"
    mkdir -m 700 "$home/run"
    kwin_bus="unix:path=$home/bus"
    dbus-daemon --session --nofork --nopidfile --address="$kwin_bus" >"$home/bus.log" 2>&1 &
    bus_pid=$!
    for _ in $(seq 100); do [ -S "$home/bus" ] && break; sleep 0.05; done
    [ -S "$home/bus" ] || skip "no session bus for kwin: $(tail -n 5 "$home/bus.log")"
    # Started by kwin, it tells the X display's name.
    printf '#!/bin/sh\necho "$DISPLAY" >%s/display.new && mv %s/display.new %s/display\n' "$home" "$home" "$home" \
        >"$home/tell"
    chmod +x "$home/tell"
    env -i PATH="$PATH" HOME="$home" XDG_RUNTIME_DIR="$home/run" TMPDIR="$home" DBUS_SESSION_BUS_ADDRESS="$kwin_bus" \
        KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 \
        "$home/kwin_wayland" --virtual --xwayland --output-count 2 --width 1280 --height 1024 --no-lockscreen \
        --no-global-shortcuts --no-kactivities "$home/tell" >"$home/kwin.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 200); do
        [ -s "$home/display" ] && break
        kill -0 "$wm_pid" 2>/dev/null || break
        sleep 0.05
    done
    [ -s "$home/display" ] || skip "kwin did not start: $(tail -n 5 "$home/kwin.log")"
    DISPLAY=$(cat "$home/display")
    export DISPLAY
    xprop -root >/dev/null 2>&1 || fail "XWayland does not let this user on $DISPLAY"
}
