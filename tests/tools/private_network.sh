#!/usr/bin/env bash
# Runs a command in a network namespace of its own, with its loopback up at an Ethernet-sized MTU, where one can
# be made (as root); elsewhere runs it as it is. Tests that bind the feed's fixed port then collide with nothing.
# Usage: private_network.sh COMMAND [ARGUMENT]...
if [ -z "${QUORVEL_PRIVATE_NETWORK:-}" ] && command -v unshare >/dev/null && command -v ip >/dev/null &&
    unshare -n true 2>/dev/null; then
    exec unshare -n env QUORVEL_PRIVATE_NETWORK=1 bash -c 'ip link set lo mtu 1500 up && exec "$@"' private_network.sh "$@"
fi
exec "$@"
