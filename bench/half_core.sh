#!/usr/bin/env bash
# frame_latency with the board held to half of one processor, as a small player (a fanless box, a single-board
# computer) would run it: the program alone runs in a control group allowed 50 ms of processor time in every
# 100 ms (cpu.max "50000 100000", or the same quota where the cpu controller is on the older hierarchy), and only
# on processor 0 (taskset -c 0). The X server and the harness are not held.
#
# Needs root, for the control group and the network namespace that frame_latency's fixed port asks for.
# Usage: bench/half_core.sh [PROGRAM] [frame_latency options...]
#   PROGRAM: the board to run (build-release/quorvel); the options go to build-release/frame_latency as they
#   stand, such as --size 3840x2160 --messages 30 --warmup 3 --quiet 1000.
set -euo pipefail
cd "$(dirname "$0")/.."

program=$(realpath "${1:-build-release/quorvel}")
shift || true
harness=$(realpath build-release/frame_latency)
[[ -x $program && -x $harness ]] || { echo "half_core: build $program and $harness first (Release)" >&2; exit 2; }
[[ $(id -u) == 0 ]] || { echo "half_core: run as root (control groups, network namespace)" >&2; exit 2; }

wrapper=$(mktemp /tmp/half-core-XXXXXX)
dir=
trap 'rm -f "$wrapper"; [[ -z $dir ]] || rmdir "$dir" 2>/dev/null || true' EXIT

group=quorvel-half-core-$$
if [[ -f /sys/fs/cgroup/cgroup.controllers ]] && grep -qw cpu /sys/fs/cgroup/cgroup.controllers; then
    # The unified hierarchy, as systemd sets it up: cpu.max.
    echo +cpu >/sys/fs/cgroup/cgroup.subtree_control
    dir=/sys/fs/cgroup/$group
    mkdir "$dir"
    echo "50000 100000" >"$dir/cpu.max"
elif [[ -f /sys/fs/cgroup/cpu/cpu.cfs_quota_us ]]; then
    # The cpu controller on the older hierarchy: the same quota and period.
    dir=/sys/fs/cgroup/cpu/$group
    mkdir "$dir"
    echo 100000 >"$dir/cpu.cfs_period_us"
    echo 50000 >"$dir/cpu.cfs_quota_us"
else
    echo "half_core: no cpu controller in /sys/fs/cgroup" >&2
    exit 2
fi

# The harness starts the wrapper, which joins the group and becomes the program: the process the harness
# watches (its memory figures) is the program itself.
cat >"$wrapper" <<EOF
#!/bin/sh
echo \$\$ >"$dir/cgroup.procs"
exec taskset -c 0 "$program" "\$@"
EOF
chmod +x "$wrapper"

echo "half_core: $program in $dir (50 ms in every 100 ms), processor 0 only"
# The namespace as the frame_latency command above it in the README makes it (loopback at its own MTU), so that
# the figures compare.
unshare -n bash -c 'ip link set lo up; exec "$0" --program "$1" "${@:2}"' "$harness" "$wrapper" "$@"
