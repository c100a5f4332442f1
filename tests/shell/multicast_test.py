#!/usr/bin/env python3
"""Boards in several halls fed by one desk through a multicast group, against the real programs on the offscreen
platform. Each hall and the desk are network namespaces of the test's own, joined by a bridge through veth pairs;
only documentation addresses (192.0.2.0/24, 2001:db8::/32) and a TTL of 1. The test runs inside a namespace of its
own (tests/tools/private_network.sh), where the bridge lives, so nothing reaches the machine's network. Each board
serves its status on 127.0.0.1 in its hall, read with curl from inside the hall.

Usage: multicast_test.py QUORVEL QUORVEL-SEND REPORT.json [unittest arguments]   (as root; exit code 77: skipped)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from functools import partial

import boards

# Set by main, or by a script that uses the venue and boards of this file.
QUORVEL = SEND = REPORT = None
STATUS_PORT = 8321
GROUP4, GROUP6 = "239.255.21.57", "ff15::2157"
OTHER4, OTHER6 = "239.255.21.58", "ff15::2158"
DESK4, DESK6 = "192.0.2.2", "2001:db8::2"


# Boards in namespaces start slower than on their own: a longer wait.
wait_until = partial(boards.wait_until, timeout=30.0)
registry = boards.registry


def run(*command, check=True):
    return subprocess.run(command, check=check, capture_output=True, text=True)


class Namespace:
    """A network namespace held open by a sleeping process; it goes when that process is killed."""

    def __init__(self):
        ours = os.readlink("/proc/self/ns/net")
        self.process = subprocess.Popen(["unshare", "-n", "sleep", "infinity"])
        self.pid = self.process.pid
        if not wait_until(lambda: os.readlink(f"/proc/{self.pid}/ns/net") != ours, timeout=10):
            raise RuntimeError("unshare made no namespace")
        self.run("ip", "link", "set", "lo", "up")

    def command(self, *command):
        return ["nsenter", "-t", str(self.pid), "-n", *command]

    def run(self, *command, check=True):
        return run(*self.command(*command), check=check)

    def close(self):
        self.process.kill()
        self.process.wait()


class Venue:
    """The bridge in the test's namespace, and the halls and the desk as namespaces on it."""

    def __init__(self):
        run("ip", "link", "add", "venue", "type", "bridge", "mcast_snooping", "0")
        run("ip", "link", "set", "venue", "up")
        self.namespaces = []
        self.links = 0

    def hall(self, address4, address6, linked=True):
        hall = Namespace()
        self.namespaces.append(hall)
        if linked:
            self.link(hall, address4, address6)
        return hall

    def link(self, hall, address4, address6):
        """A veth pair: one end on the bridge, the other the hall's eth0, up with its two addresses."""
        self.links += 1
        outside = f"port{self.links}"
        run("ip", "link", "add", outside, "type", "veth", "peer", "name", "eth0", "netns", str(hall.pid))
        run("ip", "link", "set", outside, "master", "venue", "up")
        hall.run("ip", "addr", "add", address4 + "/24", "dev", "eth0")
        hall.run("ip", "-6", "addr", "add", address6 + "/64", "dev", "eth0", "nodad")
        hall.run("ip", "link", "set", "eth0", "up")
        return outside

    def close(self):
        for namespace in self.namespaces:
            namespace.close()
        run("ip", "link", "del", "venue", check=False)


class Board:
    """The real program in a hall, with its settings; its status read from inside the hall."""

    def __init__(self, work, hall, name, settings):
        self.hall = hall
        self.work = os.path.join(work, name)
        config = os.path.join(self.work, "config", "quorvel")
        os.makedirs(config)
        values = {"SetX": 0, "SetY": 0, "SetWidth": 640, "SetHeight": 480, "StatusPort": STATUS_PORT}
        values.update(settings)
        with open(os.path.join(config, "registry.reg"), "w", newline="") as file:
            file.write(registry(values))
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("NOTIFY_SOCKET", "LISTEN_FDS", "LISTEN_PID", "WATCHDOG_USEC", "DISPLAY",
                                    "WAYLAND_DISPLAY")}
        environment.update(QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                           XDG_RUNTIME_DIR=self.work, QT_LOGGING_RULES="quorvel.feed.info=true")
        self.stderr = open(os.path.join(self.work, "stderr.log"), "wb")
        self.process = subprocess.Popen(hall.command(QUORVEL), env=environment, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr)

    def get(self, path):
        result = self.hall.run("curl", "-sf", "--max-time", "5", f"http://127.0.0.1:{STATUS_PORT}{path}", check=False)
        return result.stdout if result.returncode == 0 else None

    def status(self):
        text = self.get("/status")
        return json.loads(text) if text else None

    def metrics(self):
        """The samples of /metrics by their series, labels and all."""
        samples = {}
        for line in (self.get("/metrics") or "").splitlines():
            if line and not line.startswith("#"):
                series, value = line.rsplit(" ", 1)
                samples[series] = float(value)
        return samples

    def serving(self):
        return wait_until(lambda: self.status() is not None)

    def log(self):
        self.stderr.flush()
        with open(self.stderr.name, "rb") as file:
            return file.read().decode(errors="replace")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.stderr.close()


class Case(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.venue = Venue()
        self.boards = []
        self.desk = self.venue.hall(DESK4, DESK6)

    def tearDown(self):
        for board in self.boards:
            board.stop()
        self.venue.close()
        self.tmp.cleanup()

    def board(self, hall, settings):
        board = Board(self.tmp.name, hall, f"board{len(os.listdir(self.tmp.name))}", settings)
        self.boards.append(board)
        self.assertTrue(board.serving(), board.log())
        return board

    def send(self, host, *arguments):
        """quorvel-send from the desk; a group goes out of its eth0 with the default TTL."""
        interface = ["--interface", "eth0"] if host in (GROUP4, GROUP6, OTHER4, OTHER6) else []
        self.desk.run(SEND, "--host", host, *interface, *arguments)

    def assertShowsReport(self, board, sender):
        def shown():
            status = board.status()
            return status and status["last_report"] and status["panels_shown"] > 0 and status
        status = wait_until(shown)
        self.assertTrue(status, board.log())
        self.assertEqual(status["last_report"]["sender"], sender)
        return status

    def stop_boards(self):
        for board in self.boards:
            board.stop()
        self.boards = []

    def assertHeardNothing(self, board):
        # The boards that hear are waited for first, so the datagrams have come and gone by now.
        status = board.status()
        self.assertEqual(status["counters"]["datagrams"], 0, board.log())
        self.assertIsNone(status["last_report"])


class GroupTest(Case):
    def test_two_halls_show_one_report_sent_once_to_the_group(self):
        # The second hall takes the desk only; the third is not a member: a board without a group on IPv4, and a
        # board in another group on IPv6.
        rows = [
            ("IPv4", GROUP4, DESK4, {}, "192.0.2.1{}", "2001:db8::1{}"),
            ("IPv6", GROUP6, DESK6, {"FeedGroup": OTHER6}, "192.0.2.2{}", "2001:db8::2{}"),
        ]
        for family, group, desk, outsider, address4, address6 in rows:
            with self.subTest(family):
                halls = [self.venue.hall(address4.format(n), address6.format(n)) for n in (1, 2, 3)]
                first = self.board(halls[0], {"FeedGroup": group})
                second = self.board(halls[1], {"FeedGroup": group, "FeedSenders": desk})
                third = self.board(halls[2], outsider)
                self.send(group, "report", REPORT)
                shown = [self.assertShowsReport(board, desk) for board in (first, second)]
                self.assertEqual(shown[0]["last_report"]["bytes"], shown[1]["last_report"]["bytes"])
                self.assertEqual(shown[0]["panels_shown"], shown[1]["panels_shown"])
                self.assertHeardNothing(third)
                metrics = first.metrics()
                self.assertEqual(metrics.get(f'quorvel_feed_group_info{{group="{group}",interface="eth0"}}'), 1,
                                 metrics)
                self.assertEqual(metrics["quorvel_feed_group_interfaces"], 1)
                now = time.time()
                for name in ("quorvel_last_datagram_timestamp_seconds", "quorvel_last_report_timestamp_seconds"):
                    self.assertLess(abs(metrics[name] - now), 60, name)
                self.assertEqual(metrics["quorvel_error_box_open"], 0)
                self.assertEqual(first.status()["counters"]["errors_shown"], 0, first.log())
                if not outsider:
                    self.assertNotIn("quorvel_feed_group_interfaces", third.metrics())
                self.stop_boards()

    def test_the_allow_list_holds_for_the_group(self):
        hall = self.venue.hall("192.0.2.11", "2001:db8::11")
        listed = self.venue.hall("192.0.2.12", "2001:db8::12")
        refusing = self.board(hall, {"FeedGroup": GROUP4, "FeedSenders": "192.0.2.99, 2001:db8::99"})
        taking = self.board(listed, {"FeedGroup": GROUP4, "FeedSenders": "192.0.2.0/24"})
        self.send(GROUP4, "report", REPORT)
        self.assertShowsReport(taking, DESK4)
        self.assertTrue(wait_until(lambda: refusing.status()["counters"]["senders_refused"] > 0), refusing.log())
        self.assertHeardNothing(refusing)
        self.assertGreater(refusing.metrics()["quorvel_senders_refused_total"], 0)


class LateNetworkTest(Case):
    def test_a_hall_linked_after_its_board_started_is_joined(self):
        rows = [("IPv4", GROUP4, DESK4), ("IPv6", GROUP6, DESK6)]
        for number, (family, group, desk) in enumerate(rows, 1):
            with self.subTest(family):
                hall = self.venue.hall(None, None, linked=False)
                board = self.board(hall, {"FeedGroup": group})
                # Said once, in an error box, while no interface can take the group.
                self.assertTrue(wait_until(lambda: board.metrics().get("quorvel_error_box_open") == 1), board.log())
                self.assertEqual(board.metrics()["quorvel_feed_group_interfaces"], 0)
                port = self.venue.link(hall, f"192.0.2.1{number}", f"2001:db8::1{number}")
                self.assertTrue(wait_until(lambda: board.metrics().get("quorvel_feed_group_interfaces") == 1),
                                board.log())
                self.send(group, "report", REPORT)
                self.assertShowsReport(board, desk)
                # The cable pulled and put back: the board leaves and joins again, and hears the next report.
                run("ip", "link", "set", port, "down")
                self.assertTrue(wait_until(lambda: board.metrics().get("quorvel_feed_group_interfaces") == 0),
                                board.log())
                run("ip", "link", "set", port, "up")
                self.assertTrue(wait_until(lambda: board.metrics().get("quorvel_feed_group_interfaces") == 1),
                                board.log())
                self.send(group, "text", "after the cable")
                self.assertTrue(wait_until(lambda: board.status()["last_text"] == "after the cable"), board.log())
                self.assertEqual(board.status()["counters"]["errors_shown"], 1, board.log())
                self.stop_boards()

    def test_a_board_whose_address_comes_late_binds_to_it(self):
        hall = self.venue.hall(None, None, linked=False)
        board = self.board(hall, {"FeedAddress": "192.0.2.14"})
        self.assertTrue(wait_until(lambda: board.metrics().get("quorvel_error_box_open") == 1), board.log())
        self.venue.link(hall, "192.0.2.14", "2001:db8::14")
        # Sent until it is heard: nothing outside the board says when it has bound.
        def heard():
            self.send("192.0.2.14", "report", REPORT)
            return wait_until(lambda: board.status()["last_report"], timeout=2)
        self.assertTrue(wait_until(heard, timeout=30, step=0), board.log())
        self.assertShowsReport(board, DESK4)


class BadValueTest(Case):
    def test_a_value_that_is_no_group_is_reported_once_and_the_board_listens_as_by_default(self):
        for number, value in enumerate(["192.0.2.50", "2001:db8::50", "239.255.21.300", "hall-a"], 1):
            with self.subTest(value):
                hall = self.venue.hall(f"192.0.2.1{number}", f"2001:db8::1{number}")
                board = self.board(hall, {"FeedGroup": value})
                status = wait_until(lambda: (board.status() or {}).get("last_error") and board.status())
                self.assertTrue(status, board.log())
                self.assertEqual(status["last_error"]["text"],
                                 f"'{value}' in FeedGroup is not an IPv4 or IPv6 multicast group; the feed listens as "
                                 "without one")
                self.assertNotIn("quorvel_feed_group_interfaces", board.metrics())
                self.send(f"192.0.2.1{number}", "report", REPORT)
                self.assertShowsReport(board, DESK4)
                self.assertEqual(board.status()["counters"]["errors_shown"], 1)
                self.stop_boards()


def usable_here():
    """Why the venue cannot be built here, or None."""
    if os.geteuid() != 0 or not os.environ.get("QUORVEL_PRIVATE_NETWORK"):
        return "needs root, in a network namespace of its own (tests/tools/private_network.sh)"
    for tool in ("unshare", "nsenter", "ip", "curl"):
        if not shutil.which(tool):
            return f"{tool} is not installed"
    if subprocess.run(["ip", "link", "add", "probe", "type", "bridge"], capture_output=True).returncode != 0:
        return "no bridge can be made here"
    run("ip", "link", "del", "probe")
    return None


def main():
    global QUORVEL, SEND, REPORT
    QUORVEL, SEND, REPORT = sys.argv[1:4]
    reason = usable_here()
    if reason:
        print("SKIPPED: " + reason)
        return 77
    program = unittest.main(argv=[sys.argv[0], *sys.argv[4:]], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
