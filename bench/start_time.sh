#!/usr/bin/env bash
# Start time of the board with a large settings file: from starting the program to its status server's first
# answer, which comes once the window, the feed and the status server have read their settings. The file holds
# SIZE_MB of other programs' keys before the board's own key. Prints each run's time and the median, in ms.
# Run it in a network namespace of its own (tests/tools/private_network.sh) so that no other board holds the
# feed's port. Usage: start_time.sh QUORVEL [SIZE_MB] [RUNS]
set -euo pipefail
program=$1
size_mb=${2:-50}
runs=${3:-5}
port=18080

work=$(mktemp -d)
trap 'kill "${pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/quorvel"
python3 - "$work/quorvel/registry.reg" "$size_mb" "$port" <<'EOF'
import sys
path, size, port = sys.argv[1], int(sys.argv[2]) * 1024 * 1024, int(sys.argv[3])
with open(path, "w", newline="\n") as out:
    out.write("REGEDIT4\n\n")
    written, key = 0, 0
    while written < size:
        section = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other\\Key%06d]\n" % key
        section += "".join('"Value%02d"="some text of another program, %06d"\n' % (i, key) for i in range(20))
        section += "\n"
        out.write(section)
        written += len(section)
        key += 1
    out.write("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Pellarin\\Quorvel]\n")
    out.write('"StatusPort"=dword:%08x\n"AutoHideTime"=dword:00000000\n' % port)
EOF

times=()
for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    XDG_CONFIG_HOME=$work QT_QPA_PLATFORM=offscreen "$program" >/dev/null 2>&1 &
    pid=$!
    until curl -s -o /dev/null "http://127.0.0.1:$port/status"; do
        kill -0 "$pid" 2>/dev/null || { echo "the board ended before it answered" >&2; exit 1; }
        sleep 0.01
    done
    end=$(date +%s%N)
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    times+=($(((end - start) / 1000000)))
done
echo "runs (ms): ${times[*]}"
printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print "median (ms): " a[int((NR + 1) / 2)] }'
