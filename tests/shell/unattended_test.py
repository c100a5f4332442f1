#!/usr/bin/env python3
"""The board run unattended, tested against the real program on the offscreen platform: the status server with
real HTTP clients, the service manager's protocol with a notify socket of the test's own, and a restart after
kill -9 with the stored descriptor passed as systemd passes it. The board listens on the feed's fixed port, so
the suite runs in a network namespace of its own (tests/tools/private_network.sh).

Usage: unattended_test.py QUORVEL QUORVEL-SEND QUORVEL-RENDER REPORT.txt BACKGROUND [unittest arguments]
"""
import http.client
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from boards import registry, wait_until

QUORVEL, SEND, RENDER, REPORT, BACKGROUND = sys.argv[1:6]
WIDTH, HEIGHT = 800, 600
STORE_NAME = "last-report"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Board:
    """One run of the real program with settings and an environment of its own."""

    def __init__(self, work, settings=None, env=None, stored_fd=None, logging_rules=None):
        self.work = work
        config = os.path.join(work, "config", "quorvel")
        os.makedirs(config, exist_ok=True)
        values = {"SetX": 0, "SetY": 0, "SetWidth": WIDTH, "SetHeight": HEIGHT}
        values.update(settings or {})
        with open(os.path.join(config, "registry.reg"), "w", newline="") as file:
            file.write(registry(values))
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("NOTIFY_SOCKET", "LISTEN_FDS", "LISTEN_PID", "LISTEN_FDNAMES", "WATCHDOG_USEC",
                                    "WATCHDOG_PID", "QT_LOGGING_RULES", "DISPLAY", "WAYLAND_DISPLAY")}
        environment.update(QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=os.path.join(work, "config"),
                           XDG_RUNTIME_DIR=work)
        if logging_rules is not None:
            environment["QT_LOGGING_RULES"] = logging_rules
        environment.update(env or {})
        command = [QUORVEL]
        preexec = None
        pass_fds = ()
        if stored_fd is not None:
            # As systemd passes it: descriptor 3, named, for this very process.
            environment.update(LISTEN_FDS="1", LISTEN_FDNAMES=STORE_NAME)
            command = ["sh", "-c", 'LISTEN_PID=$$ exec "$0"', QUORVEL]
            preexec = lambda: os.dup2(stored_fd, 3)  # noqa: E731
            pass_fds = (3,)
        self.stderr_path = os.path.join(work, "stderr-%d.log" % time.monotonic_ns())
        self.stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen(command, env=environment, stdout=subprocess.DEVNULL, stderr=self.stderr,
                                        preexec_fn=preexec, pass_fds=pass_fds)
        self.port = (settings or {}).get("StatusPort")

    def log(self):
        self.stderr.flush()
        with open(self.stderr_path, "rb") as file:
            return file.read().decode(errors="replace")

    def get(self, path, method="GET", timeout=10):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            connection.request(method, path)
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def status(self):
        code, _, body = self.get("/status")
        assert code == 200, code
        return json.loads(body)

    def serving(self):
        def answers():
            try:
                return self.get("/status", timeout=1)[0] == 200
            except OSError:
                return False
        return wait_until(answers)

    def stop(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        self.process.wait(timeout=10)
        self.stderr.close()


def send(*arguments):
    subprocess.run([SEND, *arguments], check=True, stdout=subprocess.DEVNULL)


def render(path):
    subprocess.run([RENDER, "--size", f"{WIDTH}x{HEIGHT}", "--background", BACKGROUND, "--output", path, REPORT],
                   check=True)


def differing_pixels(first, second):
    result = subprocess.run(["compare", "-metric", "AE", first, second, "null:"], capture_output=True, text=True)
    return int(float(result.stderr.split()[0]))


def closed_at_once(client):
    """Whether the server closes the connection without answering a whole request."""
    try:
        client.sendall(b"GET /status HTTP/1.1\r\nHost: x\r\n\r\n")
        return client.recv(100) == b""
    except ConnectionResetError:
        return True
    finally:
        client.close()


class NotifySocket:
    """The service manager's end of NOTIFY_SOCKET: a Unix datagram socket that the test reads."""

    def __init__(self, work):
        self.path = os.path.join(work, "notify-%d" % time.monotonic_ns())
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.socket.bind(self.path)

    def receive(self, timeout):
        """One message and its descriptors, or None."""
        self.socket.settimeout(timeout)
        try:
            message, fds, _, _ = socket.recv_fds(self.socket, 4096, 4)
        except socket.timeout:
            return None
        return message.decode(), fds

    def wait_for(self, line, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            got = self.receive(max(deadline - time.monotonic(), 0.01))
            if got and line in got[0].split("\n"):
                return got
            if got:
                for fd in got[1]:
                    os.close(fd)
        return None

    def drain(self):
        while self.receive(0.01):
            pass

    def close(self):
        self.socket.close()


class Case(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.work = self.tmp.name
        self.boards = []

    def tearDown(self):
        for board in self.boards:
            if board.process.poll() is None:
                board.stop(signal.SIGKILL)
        self.tmp.cleanup()

    def board(self, **kwargs):
        board = Board(self.work, **kwargs)
        self.boards.append(board)
        return board


class StatusServerTest(Case):
    def test_endpoints_show_what_the_board_shows(self):
        board = self.board(settings={"StatusPort": free_port()})
        self.assertTrue(board.serving(), board.log())
        before = board.status()
        self.assertEqual(before["window"], "shown")
        self.assertIsNone(before["last_report"])
        self.assertIsNone(before["last_text"])
        self.assertIsNone(before["last_error"])

        send("raw", REPORT)
        status = wait_until(lambda: (s := board.status())["last_report"] and s)
        self.assertEqual(status["last_report"]["panels"], 4)
        self.assertGreater(status["last_report"]["bytes"], 0)
        self.assertTrue(status["last_report"]["sender"].startswith("127.0.0.1"), status)
        for name in ("datagrams", "messages", "reports", "text_messages", "hide_commands", "errors_shown",
                     "dropped_queue_full", "fragments_discarded"):
            self.assertIn(name, status["counters"])
        self.assertEqual(status["counters"]["reports"], 1)
        self.assertEqual(status["counters"]["messages"], 1)

        # The window's pixels, as quorvel-render draws the same message at the same size and settings.
        code, headers, png = board.get("/frame.png")
        self.assertEqual((code, headers["Content-Type"]), (200, "image/png"))
        shown, drawn = os.path.join(self.work, "shown.png"), os.path.join(self.work, "drawn.png")
        with open(shown, "wb") as file:
            file.write(png)
        render(drawn)
        self.assertEqual(differing_pixels(shown, drawn), 0)

        # Hidden, the board keeps the picture it showed last, whatever comes meanwhile.
        send("minimize")
        wait_until(lambda: board.status()["window"] == "hidden")
        send("text", "Round 3 starts in 5 minutes")
        status = wait_until(lambda: (s := board.status())["last_text"] and s)
        self.assertEqual(status["last_text"], "Round 3 starts in 5 minutes")
        self.assertEqual(status["counters"]["hide_commands"], 1)
        self.assertEqual(status["counters"]["text_messages"], 1)
        self.assertEqual(board.get("/frame.png")[2], png)

        code, headers, metrics = board.get("/metrics")
        self.assertEqual(code, 200)
        self.assertTrue(headers["Content-Type"].startswith("text/plain"))
        samples = dict(line.split(" ") for line in metrics.decode().splitlines() if not line.startswith("#"))
        self.assertEqual(samples["quorvel_reports_total"], "1")
        self.assertEqual(samples["quorvel_hide_commands_total"], "1")
        self.assertEqual(samples["quorvel_window_shown"], "0")
        self.assertIn("# TYPE quorvel_datagrams_total counter", metrics.decode())

    def test_bad_requests_are_refused_and_change_nothing(self):
        board = self.board(settings={"StatusPort": free_port()})
        self.assertTrue(board.serving(), board.log())
        for method, path, expected in [("GET", "/", 404), ("GET", "/status/x", 404), ("GET", "/frame.jpg", 404),
                                       ("POST", "/status", 405), ("PUT", "/frame.png", 405),
                                       ("DELETE", "/metrics", 405)]:
            with self.subTest(method=method, path=path):
                self.assertEqual(board.get(path, method)[0], expected)
        self.assertEqual(board.status()["window"], "shown")

        # A request larger than any the server serves is answered 413 and closed, by curl as by a raw socket.
        curl = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-H", "X-Pad: " + "a" * 20000,
                               f"http://127.0.0.1:{board.port}/status"], capture_output=True, text=True)
        self.assertEqual(curl.stdout, "413")
        # A body beyond the limit after a short head is refused as well: answered 413, or, when the rest of the
        # body is still on its way as the server closes, reset.
        client = socket.create_connection(("127.0.0.1", board.port))
        client.settimeout(3)  # less than the idle time, after which any connection ends
        try:
            client.sendall(b"GET /status HTTP/1.1\r\nContent-Length: 100000\r\n\r\n" + b"x" * 100000)
            reply = client.recv(100)
            self.assertTrue(reply.startswith(b"HTTP/1.1 413") or reply == b"", reply)
        except (ConnectionResetError, BrokenPipeError):
            pass
        finally:
            client.close()
        self.assertEqual(board.status()["window"], "shown")
        # Clients that ask for the connection to end get their answer and then the end, not the idle time.
        for request in (b"GET /status HTTP/1.0\r\n\r\n", b"GET /status HTTP/1.1\r\nConnection: close\r\n\r\n",
                        b"GET /frame.png HTTP/1.1\r\nConnection: close\r\n\r\n"):
            with self.subTest(request=request):
                client = socket.create_connection(("127.0.0.1", board.port))
                client.settimeout(3)
                client.sendall(request)
                reply = b""
                while chunk := client.recv(65536):
                    reply += chunk
                client.close()
                self.assertTrue(reply.startswith(b"HTTP/1.1 200"), reply[:100])
        self.assertEqual(board.status()["counters"]["errors_shown"], 0)

    def test_many_and_slow_clients_are_bounded_and_timed_out(self):
        board = self.board(settings={"StatusPort": free_port()})
        self.assertTrue(board.serving(), board.log())
        # Four clients from one address that send half a request and then nothing hold every connection that
        # address may have, once the probe's connection has gone.
        time.sleep(0.5)
        idle = []
        for _ in range(4):
            client = socket.create_connection(("127.0.0.1", board.port))
            client.sendall(b"GET /status HTTP/1.1\r\n")
            idle.append(client)
        time.sleep(0.3)
        extra = socket.create_connection(("127.0.0.1", board.port))
        extra.settimeout(3)
        self.assertEqual(closed_at_once(extra), True, board.log())
        # The board goes on meanwhile: the report reaches it.
        send("raw", REPORT)
        # The idle ones are closed when their request's head has not come whole within its deadline (2 s), and the
        # server answers again.
        started = time.monotonic()
        for client in idle:
            client.settimeout(10)
            self.assertEqual(client.recv(100), b"")
            client.close()
        self.assertLess(time.monotonic() - started, 4)
        self.assertEqual(board.status()["last_report"]["panels"], 4)

    def test_a_taken_port_or_bad_address_is_reported_once_and_the_board_runs_on(self):
        taken = socket.socket()
        taken.bind(("127.0.0.1", 0))
        taken.listen()
        port = taken.getsockname()[1]
        cases = [
            ({"StatusPort": port}, f"The status server cannot listen on 127.0.0.1 port {port}: "
                                   "The bound address is already in use"),
            ({"StatusPort": free_port(), "StatusAddress": "192.0.2.7"}, "The address is not available"),
            ({"StatusPort": free_port(), "StatusAddress": "scoreboard"}, "'scoreboard' is no IP address"),
        ]
        notify = NotifySocket(self.work)
        try:
            for settings, text in cases:
                with self.subTest(settings=settings):
                    board = self.board(settings=settings, logging_rules="quorvel.*.warning=true",
                                       env={"NOTIFY_SOCKET": notify.path})
                    self.assertIsNotNone(notify.wait_for("READY=1"), board.log())
                    time.sleep(0.3)
                    self.assertIsNone(board.process.poll())
                    lines = [line for line in board.log().splitlines() if "status server" in line]
                    self.assertEqual(len(lines), 1, board.log())
                    self.assertIn(text, lines[0])
                    board.stop()
        finally:
            notify.close()
            taken.close()


class DefaultsTest(Case):
    def test_without_the_new_settings_and_environment_nothing_changes(self):
        board = self.board()
        wait_until(lambda: os.path.exists(f"/proc/{board.process.pid}/fd"))
        send("raw", REPORT)
        time.sleep(1.5)
        self.assertIsNone(board.process.poll())
        # No TCP port, no memory file, nothing on standard error.
        with open("/proc/net/tcp") as tcp, open("/proc/net/tcp6") as tcp6:
            listening = [line for line in tcp.readlines()[1:] + tcp6.readlines()[1:] if line.split()[3] == "0A"]
        self.assertEqual(listening, [])
        targets = [os.readlink(f"/proc/{board.process.pid}/fd/{fd}") for fd in os.listdir(f"/proc/{board.process.pid}/fd")]
        self.assertFalse([t for t in targets if "memfd" in t], targets)
        self.assertEqual(board.log(), "")

    def test_logging_categories_write_only_when_turned_on(self):
        board = self.board(logging_rules="quorvel.*.debug=true;quorvel.*.info=true")
        time.sleep(1)
        send("raw", REPORT)
        # A fragment duplicated on the way, then a fragment left over when a new message begins.
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as host:
            for datagram in (b"00A", b"01B", b"00A", b"02C", b"03", b"00X", b"01Y", b"00Z", b"01"):
                host.sendto(datagram, ("127.0.0.1", 21570))
        self.assertTrue(wait_until(lambda: "held fragments discarded" in board.log()), board.log())
        log = board.log()
        self.assertIn("quorvel.settings: AutoHideTime = 180 (not stored, the default)", log)
        self.assertRegex(log, r"quorvel.render: 4 panels laid out and drawn on 800x600 in \d+ us")
        self.assertRegex(log, r"quorvel.feed: message of 1 fragments, \d+ bytes from 127.0.0.1")
        self.assertIn("quorvel.feed: message of 3 fragments, 3 bytes from 127.0.0.1", log)
        self.assertEqual(log.count("quorvel.feed: a duplicated fragment dropped"), 1)
        self.assertIn("quorvel.feed: 2 held fragments discarded", log)
        self.assertNotIn("quorvel.shell", log)


class ServiceManagerTest(Case):
    def setUp(self):
        super().setUp()
        self.notify = NotifySocket(self.work)

    def tearDown(self):
        self.notify.close()
        super().tearDown()

    def test_ready_then_watchdog_from_the_event_loop_which_stops_when_the_board_does(self):
        board = self.board(env={"NOTIFY_SOCKET": self.notify.path, "WATCHDOG_USEC": "200000"})
        self.assertIsNotNone(self.notify.wait_for("READY=1"), board.log())
        for _ in range(3):
            self.assertIsNotNone(self.notify.wait_for("WATCHDOG=1", timeout=2))
        board.process.send_signal(signal.SIGSTOP)
        time.sleep(0.3)
        self.notify.drain()
        self.assertIsNone(self.notify.receive(1.0), "no watchdog message while the board is stopped")
        board.process.send_signal(signal.SIGCONT)
        self.assertIsNotNone(self.notify.wait_for("WATCHDOG=1", timeout=2))

    def stored_descriptor(self, board):
        got = self.notify.wait_for("FDSTORE=1")
        self.assertIsNotNone(got, board.log())
        message, fds = got
        self.assertIn("FDNAME=" + STORE_NAME, message.split("\n"))
        self.assertEqual(len(fds), 1)
        return fds[0]

    def restart(self, board, stored, settings):
        board.stop(signal.SIGKILL)
        again = self.board(settings=settings, env={"NOTIFY_SOCKET": self.notify.path}, stored_fd=stored)
        self.assertIsNotNone(self.notify.wait_for("READY=1"), again.log())
        self.assertTrue(again.serving(), again.log())
        return again

    def test_a_board_killed_mid_show_comes_back_with_the_same_picture(self):
        settings = {"StatusPort": free_port()}
        board = self.board(settings=settings, env={"NOTIFY_SOCKET": self.notify.path})
        self.assertIsNotNone(self.notify.wait_for("READY=1"), board.log())
        send("raw", REPORT)
        stored = self.stored_descriptor(board)
        self.assertTrue(board.serving())
        before = board.get("/frame.png")[2]
        again = self.restart(board, stored, settings)
        status = again.status()
        self.assertEqual((status["window"], status["panels_shown"]), ("shown", 4))
        self.assertEqual(again.get("/frame.png")[2], before)
        os.close(stored)

    def test_a_hidden_board_stays_hidden_and_the_countdown_goes_on_from_where_it_was(self):
        settings = {"StatusPort": free_port(), "AutoHideTime": 6}
        board = self.board(settings=settings, env={"NOTIFY_SOCKET": self.notify.path})
        self.assertIsNotNone(self.notify.wait_for("READY=1"), board.log())
        send("raw", REPORT)
        shown_at = time.monotonic()
        stored = self.stored_descriptor(board)
        time.sleep(1)
        again = self.restart(board, stored, settings)
        self.assertEqual(again.status()["window"], "shown")
        # Six seconds after the report, not six after the restart.
        self.assertTrue(wait_until(lambda: again.status()["window"] == "hidden", timeout=8, step=0.1))
        self.assertLess(time.monotonic() - shown_at, 6 + 1.5)
        # Hidden when it ended, hidden when it comes back.
        third = self.restart(again, stored, settings)
        self.assertEqual(third.status()["window"], "hidden")
        os.close(stored)

    def test_a_damaged_or_oversized_stored_report_is_refused_once_and_the_board_starts_empty(self):
        with open(REPORT, "rb") as file:
            report = file.read()
        header = b"QUORVEL-REPORT 1 shown -1 %d 0000000000000000\n" % len(report)
        cases = [("damaged", header + report, "it is damaged"),
                 ("foreign", b"hello\n" + report, "it is not a stored report"),
                 ("oversized", b"QUORVEL-REPORT 1 shown -1 1 0\n" + b"x" * 300000, "it is larger than any report")]
        for name, content, reason in cases:
            with self.subTest(name):
                stored = os.memfd_create("stored")
                os.write(stored, content)
                settings = {"StatusPort": free_port()}
                board = self.board(settings=settings, env={"NOTIFY_SOCKET": self.notify.path}, stored_fd=stored,
                                   logging_rules="quorvel.*.warning=true")
                self.assertIsNotNone(self.notify.wait_for("READY=1"), board.log())
                self.assertTrue(board.serving(), board.log())
                status = board.status()
                self.assertEqual(status["counters"]["errors_shown"], 1)
                self.assertIn(reason, status["last_error"]["text"])
                self.assertEqual(status["panels_shown"], 0)
                self.assertEqual(len([l for l in board.log().splitlines() if "quorvel.shell" in l]), 1, board.log())
                board.stop()
                os.close(stored)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[6:])
