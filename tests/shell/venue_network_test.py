#!/usr/bin/env python3
"""The board on a hostile venue network, tested against the real program: clients and senders on other loopback
addresses (127.0.0.2 and up) try to keep the desk out of the status server and to spoil or take over the feed. The
suite runs in a network namespace of its own (tests/tools/private_network.sh), where every 127.0.0.0/8 address is
the machine's own.

Usage: venue_network_test.py QUORVEL QUORVEL-SEND QUORVEL-RENDER REPORT.txt BACKGROUND [unittest arguments]
"""
import json
import select
import socket
import sys
import threading
import time
import unittest

from unattended_test import REPORT, Case, free_port, send, wait_until

FEED_PORT = 21570
DESK = "127.0.0.1"


def datagrams(message):
    """The datagrams of a message, as a host sends it: numbered fragments of 1997 bytes at most, an end marker."""
    parts = [message[i:i + 1997] for i in range(0, len(message), 1997)]
    return [b"%02d" % n + part for n, part in enumerate(parts)] + [b"00"]


def send_from(source, payloads, interval=0.0):
    """Sends the datagrams to the feed from a socket bound to the source address (a fresh port each time)."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
        sender.bind((source, 0))
        for n, payload in enumerate(payloads):
            if n and interval:
                time.sleep(interval)
            sender.sendto(payload, ("127.0.0.1", FEED_PORT))


def report_bytes():
    with open(REPORT, "rb") as file:
        return file.read()


def closed_at_accept(source, port):
    """Whether a connection from the source is closed without an answer to a whole request."""
    client = socket.socket()
    client.bind((source, 0))
    client.settimeout(3)
    try:
        client.connect(("127.0.0.1", port))
        client.sendall(b"GET /status HTTP/1.1\r\nHost: x\r\n\r\n")
        return client.recv(100) == b""
    except (ConnectionResetError, BrokenPipeError):
        return True
    except ConnectionRefusedError:
        return False  # not listening (yet)
    finally:
        client.close()


def status_from(source, port, timeout=10):
    """The /status answer to a client on the source address (which http.client cannot choose): its code, or None,
    how long it took, and its body."""
    started = time.monotonic()
    reply = b""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout, source_address=(source, 0)) as client:
            client.sendall(b"GET /status HTTP/1.1\r\nHost: desk\r\nConnection: close\r\n\r\n")
            while chunk := client.recv(65536):
                reply += chunk
    except OSError:
        pass
    code = int(reply.split(b" ", 2)[1]) if reply.startswith(b"HTTP/1.1 ") else None
    return code, time.monotonic() - started, reply.partition(b"\r\n\r\n")[2]


class SlowClients:
    """Clients on several addresses, each holding connections that send a request's first line and then one byte
    every 2 s, and reconnecting at once whenever the server cuts one."""

    def __init__(self, port, addresses, per_address):
        self.port = port
        self.slots = [address for address in addresses for _ in range(per_address)]
        self.connections = {}
        self.reconnects = 0
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.stopping.set()
        self.thread.join(timeout=10)
        for client in self.connections.values():
            client.close()

    def connect(self, slot):
        client = socket.socket()
        client.setblocking(False)
        client.bind((self.slots[slot], 0))
        try:
            client.connect(("127.0.0.1", self.port))
        except BlockingIOError:
            pass
        self.connections[slot] = client
        self.next_byte[slot] = time.monotonic()
        self.sent_line[slot] = False

    def run(self):
        self.next_byte, self.sent_line = {}, {}
        for slot in range(len(self.slots)):
            self.connect(slot)
        while not self.stopping.is_set():
            readable, _, _ = select.select(list(self.connections.values()), [], [], 0.05)
            cut = [slot for slot, client in self.connections.items() if client in readable]
            now = time.monotonic()
            for slot, client in list(self.connections.items()):
                if slot in cut or now < self.next_byte[slot]:
                    continue
                try:
                    client.send(b"X" if self.sent_line[slot] else b"GET /status HTTP/1.1\r\n")
                    self.sent_line[slot] = True
                    self.next_byte[slot] = now + 2
                except BlockingIOError:
                    self.next_byte[slot] = now + 0.01
                except OSError:
                    cut.append(slot)
            for slot in cut:
                # Read to learn it was cut; whatever the server sent, the slot reconnects at once.
                try:
                    self.connections[slot].recv(65536)
                except OSError:
                    pass
                self.connections[slot].close()
                self.reconnects += 1
                self.connect(slot)


class VenueNetworkTest(Case):
    def serving_board(self, settings=None, desk=DESK, **kwargs):
        values = {"StatusPort": free_port()}
        values.update(settings or {})
        board = self.board(settings=values, **kwargs)
        self.assertTrue(wait_until(lambda: status_from(desk, board.port, timeout=1)[0] == 200), board.log())
        return board

    def test_slow_clients_on_eight_addresses_never_keep_the_desk_out(self):
        board = self.serving_board()
        attackers = ["127.0.0.%d" % n for n in range(2, 10)]
        with SlowClients(board.port, attackers, 4) as slow:
            time.sleep(3)  # every connection taken, and some cut and taken again
            times = []
            for _ in range(10):
                code, took, _ = status_from(DESK, board.port)
                times.append(took if code == 200 else None)
                time.sleep(0.5)
            answered = [took for took in times if took is not None and took < 2]
            print("the desk answered in", ", ".join("-" if t is None else "%.3f s" % t for t in times),
                  file=sys.stderr)
            self.assertGreaterEqual(len(answered), 9, times)
            # Cut by the deadline for a whole request head or to make room for the desk: they held nothing long.
            self.assertGreater(slow.reconnects, 0)
        self.assertEqual(board.status()["counters"]["errors_shown"], 0)

    def test_only_the_listed_status_clients_are_served(self):
        board = self.serving_board({"StatusClients": "127.0.0.1, 127.0.0.16/28"})
        self.assertTrue(closed_at_accept("127.0.0.2", board.port))
        self.assertEqual(status_from("127.0.0.20", board.port)[0], 200)
        self.assertTrue(closed_at_accept("127.0.0.32", board.port))
        self.assertEqual(board.status()["counters"]["errors_shown"], 0)

    def test_a_malformed_status_client_list_fails_closed(self):
        cases = [("127.0.0.1; 127.0.0.3", "127.0.0.3", "127.0.0.1",
                  "'127.0.0.1;' in StatusClients is not an IPv4 or IPv6 address or network; the status server serves "
                  "only the other entries"),
                 ("desk", None, "127.0.0.1",
                  "'desk' in StatusClients is not an IPv4 or IPv6 address or network; the status server serves no one")]
        for clients, served, refused, text in cases:
            with self.subTest(clients=clients):
                board = self.board(settings={"StatusPort": free_port(), "StatusClients": clients},
                                   logging_rules="quorvel.*.warning=true")
                self.assertTrue(wait_until(lambda: text in board.log()), board.log())
                if served:
                    self.assertTrue(wait_until(lambda: status_from(served, board.port, timeout=1)[0] == 200))
                    status = json.loads(status_from(served, board.port)[2])
                    self.assertEqual(status["counters"]["errors_shown"], 1)
                    self.assertEqual(status["last_error"]["text"], text)
                self.assertTrue(wait_until(lambda: closed_at_accept(refused, board.port)))
                board.stop()

    def test_a_stray_from_another_sender_never_joins_the_hosts_report(self):
        board = self.serving_board()
        send_from("127.0.0.2", [b"57stray"])
        time.sleep(0.05)
        send("raw", REPORT)
        status = wait_until(lambda: (s := board.status())["counters"]["reports"] == 1 and s)
        self.assertTrue(status, board.status())
        self.assertEqual(status["counters"]["errors_shown"], 0)
        self.assertEqual(status["last_report"]["panels"], 4)
        self.assertEqual(status["last_report"]["sender"], "127.0.0.1")

        # A stray every 0.5 s and a report every second, for ten seconds: every report is shown, and no error.
        reports = 10
        stop = threading.Event()

        def strays():
            while not stop.is_set():
                send_from("127.0.0.2", [b"99x"])
                stop.wait(0.5)
        stray = threading.Thread(target=strays)
        stray.start()
        try:
            for _ in range(reports):
                send("raw", REPORT)
                time.sleep(1)
        finally:
            stop.set()
            stray.join()
        counters = wait_until(lambda: (c := board.status()["counters"])["reports"] == 1 + reports and c)
        self.assertTrue(counters, board.status())
        self.assertEqual(counters["errors_shown"], 0)
        self.assertEqual(counters["text_messages"], 0)

    def test_a_report_whose_fragments_come_1_1_s_apart_is_never_shown_as_text(self):
        board = self.serving_board()
        send("--interval", "1100", "raw", REPORT)
        status = wait_until(lambda: (s := board.status())["counters"]["messages_incomplete"] == 1 and s, timeout=20)
        self.assertTrue(status, board.status())
        self.assertIsNone(status["last_text"])
        self.assertEqual(status["counters"]["text_messages"], 0)
        self.assertEqual(status["counters"]["errors_shown"], 0, "no box for the audience")
        self.assertEqual(status["last_error"]["text"], "A message from 127.0.0.1 was not shown: a pause of a second "
                                                       "or more between its fragments dropped its beginning.")
        samples = dict(line.split(" ") for line in board.get("/metrics")[2].decode().splitlines()
                       if not line.startswith("#"))
        self.assertEqual(samples["quorvel_messages_incomplete_total"], "1")
        # The next report, sent as usual, is shown.
        send("raw", REPORT)
        self.assertTrue(wait_until(lambda: board.status()["counters"]["reports"] == 1), board.status())

    def test_a_malformed_sender_list_fails_closed(self):
        board = self.serving_board({"FeedSenders": "127.0.0.1; 127.0.0.3"})
        status = board.status()
        self.assertEqual(status["counters"]["errors_shown"], 1)
        self.assertEqual(status["last_error"]["text"], "'127.0.0.1;' in FeedSenders is not an IPv4 or IPv6 address or "
                                                       "network; the feed hears only the other entries")
        # An unlisted address cannot hide the board, nor can the entry at fault's.
        send_from("127.0.0.2", [b"MINIMIZE"])
        send("minimize")
        self.assertTrue(wait_until(lambda: board.status()["counters"]["senders_refused"] == 2), board.status())
        self.assertEqual(board.status()["window"], "shown")
        # The well-formed entry is heard.
        send_from("127.0.0.3", datagrams(report_bytes()))
        self.assertTrue(wait_until(lambda: board.status()["counters"]["reports"] == 1), board.status())
        board.stop()

        # No well-formed entry: no one is heard, and the box says so.
        again = self.serving_board({"FeedSenders": "127.0.0.1;"})
        send_from("127.0.0.2", [b"MINIMIZE"])
        send("minimize")
        self.assertTrue(wait_until(lambda: again.status()["counters"]["senders_refused"] >= 2), again.status())
        status = again.status()
        self.assertEqual(status["window"], "shown")
        self.assertEqual(status["counters"]["datagrams"], 0)
        self.assertIn("the feed hears no one", status["last_error"]["text"])

    def test_a_feed_that_cannot_listen_is_counted_and_a_cut_datagram_logged(self):
        board = self.serving_board({"FeedAddress": "192.0.2.7"})
        status = board.status()
        self.assertEqual(status["counters"]["errors_shown"], 1)
        self.assertEqual(status["last_error"]["text"], "Socket error 10049 occurred.")
        samples = dict(line.split(" ") for line in board.get("/metrics")[2].decode().splitlines()
                       if not line.startswith("#"))
        self.assertEqual(samples["quorvel_errors_shown_total"], "1")
        board.stop()

        # A datagram longer than is read is cut, counted and logged on the feed's category.
        board = self.serving_board(logging_rules="quorvel.feed.warning=true")
        send_from("127.0.0.2", [b"00" + b"a" * 2498, b"00"])
        status = wait_until(lambda: (s := board.status())["counters"]["text_messages"] == 1 and s)
        self.assertTrue(status, board.status())
        self.assertEqual(status["counters"]["datagrams_cut"], 1)
        self.assertEqual(status["last_text"], "a" * 1997)
        self.assertIn("quorvel.feed: a datagram of 2500 bytes from 127.0.0.2 cut to its first 1999 bytes", board.log())


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[6:])
