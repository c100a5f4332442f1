#!/usr/bin/env python3
"""How many boards one desk can feed through a multicast group, and how soon all of them show one report: a desk and
N halls, each a network namespace with a board in it, on one bridge (the venue of tests/shell/multicast_test.py).
The desk sends one report to the group once; for each board the script notes when its socket received the end
marker (the kernel's time, in /status) and when its status server first answered with the report shown.

Usage, as root: tests/tools/private_network.sh python3 bench/fleet_latency.py QUORVEL QUORVEL-SEND REPORT.json N...
"""
import ctypes
import http.client
import json
import os
import sys
import tempfile
import threading
import time
from datetime import datetime

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "shell"))
import multicast_test as venue  # noqa: E402

CLONE_NEWNET = 0x40000000
libc = ctypes.CDLL(None, use_errno=True)


def watch(board, go, results, index):
    """Polls the board's /status from inside its hall until it shows a report; notes when and what."""
    descriptor = os.open(f"/proc/{board.hall.pid}/ns/net", os.O_RDONLY)
    try:
        # Only this thread moves into the hall.
        if libc.setns(descriptor, CLONE_NEWNET) != 0:
            raise OSError(ctypes.get_errno(), "setns")
    finally:
        os.close(descriptor)
    connection = http.client.HTTPConnection("127.0.0.1", venue.STATUS_PORT, timeout=30)
    go.wait()
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        try:
            connection.request("GET", "/status")
            status = json.loads(connection.getresponse().read())
        except (OSError, http.client.HTTPException):
            # The server runs at idle priority: on a saturated machine it may drop an idle connection.
            connection.close()
            time.sleep(0.05)
            continue
        if status["last_report"]:
            received = datetime.fromisoformat(status["last_report"]["received"].replace("Z", "+00:00")).timestamp()
            results[index] = (time.time(), received, status["last_report"]["bytes"], status["panels_shown"])
            return
        time.sleep(0.05)


def measure(count):
    with tempfile.TemporaryDirectory() as work:
        fleet = venue.Venue()
        boards = []
        try:
            desk = fleet.hall(venue.DESK4, venue.DESK6)
            for n in range(count):
                hall = fleet.hall(f"192.0.2.{10 + n}", f"2001:db8::{10 + n:x}")
                boards.append(venue.Board(work, hall, f"board{n}", {"FeedGroup": venue.GROUP4}))
            started = time.monotonic()
            if not all(venue.wait_until(board.serving, timeout=120) for board in boards):
                raise RuntimeError("not every board started")
            if not venue.wait_until(lambda: all(b.metrics().get("quorvel_feed_group_interfaces") == 1
                                                for b in boards), timeout=60):
                raise RuntimeError("not every board joined the group")
            print(f"{count} boards up and joined in {time.monotonic() - started:.1f} s", flush=True)
            go = threading.Event()
            results = [None] * count
            threads = [threading.Thread(target=watch, args=(board, go, results, n)) for n, board in enumerate(boards)]
            for thread in threads:
                thread.start()
            time.sleep(1)
            go.set()
            sent = time.time()
            desk.run(venue.SEND, "--host", venue.GROUP4, "--interface", "eth0", "report", venue.REPORT)
            for thread in threads:
                thread.join()
            if None in results:
                raise RuntimeError(f"{results.count(None)} boards did not show the report")
            if len({(r[2], r[3]) for r in results}) != 1:
                raise RuntimeError("the boards show different reports")
            received = [r[1] - sent for r in results]
            shown = [r[0] - sent for r in results]
            rss = sum(int(open(f"/proc/{b.process.pid}/status").read().split("VmRSS:")[1].split()[0])
                      for b in boards) / 1024
            print(f"{count} boards: end marker received by all within {max(received) * 1000:.0f} ms "
                  f"(first {min(received) * 1000:.0f} ms); shown and reported by /status within "
                  f"{max(shown) * 1000:.0f} ms (median {sorted(shown)[count // 2] * 1000:.0f} ms); "
                  f"boards' memory {rss:.0f} MiB, {rss / count:.0f} MiB each", flush=True)
        finally:
            for board in boards:
                board.stop()
            fleet.close()


def main():
    venue.QUORVEL, venue.SEND, venue.REPORT = sys.argv[1:4]
    reason = venue.usable_here()
    if reason:
        print("cannot measure: " + reason)
        return 1
    for count in sys.argv[4:]:
        measure(int(count))
    return 0


if __name__ == "__main__":
    sys.exit(main())
