#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running the scoreboard need,
# asking apt only for what is missing. Usage: scripts/install-deps.sh [run|test|gnome|package]
set -euo pipefail

# Qt's HTTP server module needs the WebSockets one to be found by CMake, though its package does not say so.
# libwmf only recommends fonts-urw-base35, but cannot play any metafile without it (its default font).
runtime=(libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libqt6dbus6 qt6-qpa-plugins fonts-wine fonts-dejavu-core
         libemf2svg1 libwmf-0.2-7 fonts-urw-base35 libpcap0.8 libwayland-client0 xvfb libqt6httpserver6 libsystemd0
         libabsl20220623)
build=(g++ cmake ninja-build pkg-config ccache qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
       libemf2svg-dev libwmf-dev libxcb1-dev libxcb-damage0-dev libwayland-dev wayland-protocols libpcap-dev help2man
       qt6-httpserver-dev qt6-websockets-dev libsystemd-dev libabsl-dev)
# kscreen-doctor (libkf5screen-bin) turns kwin's outputs off and on in a screen test, speaking Wayland through
# qtwayland5.
testing=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev imagemagick x11-utils xdotool locales
         tcpdump iproute2 desktop-file-utils appstream systemd openbox i3-wm x11-xserver-utils curl python3
         sway xwayland jq kwin-wayland libkf5screen-bin qtwayland5 dbus-daemon libglib2.0-bin prometheus)
# The test under GNOME Shell (tests/shell/gnome_headless_test.sh), too heavy for every run: with the testing group.
gnome=(gnome-shell gjs)
# Building the Debian package (scripts/build-deb.sh).
packaging=(build-essential debhelper dpkg-dev fakeroot lintian)

wanted=("${runtime[@]}" "${build[@]}")
if [ "${1:-run}" = test ]; then
    wanted+=("${testing[@]}")
elif [ "${1:-run}" = gnome ]; then
    wanted+=("${testing[@]}" "${gnome[@]}")
elif [ "${1:-run}" = package ]; then
    wanted+=("${packaging[@]}")
fi

missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
