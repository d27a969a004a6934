#!/usr/bin/env python3
"""qorax-sim against careless and hostile users: a second run on one state folder, slow and
idle clients of the view, oversized bodies, the page typing while a PC program types, a
disk that fills, links and files that are not what they seem, doubled headers.

Usage: guard_test.py PATH/TO/qorax-sim

The slow-client and Ctrl-C cases measure time against generous bounds (5 s) and print
what they saw, for the figures in docs/RELIABILITY.md. A tab's answer is timed by the
kernel's clock on its socket, so that what is measured is the view, not how late a busy
host lets the test's own threads run.
"""
import http.client
import json
import os
import re
import resource
import select
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SIM = None
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import qorax_sim_client as client  # noqa: E402
CALIBRATE = os.path.join(HERE, "..", "..", "sim", "examples", "calibrate.txt")
FLASH, TOUCH_PAGE = "flash-storage.bin", 0x0803B000 - 0x08020000
SECTION_BYTES = 0x0803B800 - 0x08020000
GENEROUS = 5.0  # seconds: what "within a second" may take on a busy 2-core machine


class Sim:
    """A running qorax-sim, killed when `test` ends if it still runs; its announced view and
    serial ports, if any."""

    def __init__(self, test, *args, descriptors=None):
        """`descriptors`: the (soft, hard) limit of open files it starts with."""
        limit = (lambda: resource.setrlimit(resource.RLIMIT_NOFILE, descriptors)) if descriptors else None
        self.process = subprocess.Popen([SIM, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        preexec_fn=limit)
        test.addCleanup(self.kill)
        self.view = self.serial = None
        while self.view is None and "--view" in args or self.serial is None and "tcp:0" in args:
            line = self.process.stdout.readline()
            if not line:
                raise AssertionError("qorax-sim ended: " + self.process.stderr.read())
            if m := re.match(r"view: http://127\.0\.0\.1:(\d+)/", line):
                self.view = int(m.group(1))
            if m := re.match(r"serial: tcp 127\.0\.0\.1:(\d+)", line):
                self.serial = int(m.group(1))

    def ask(self, method, path, timeout=10):
        connection = http.client.HTTPConnection("127.0.0.1", self.view, timeout=timeout)
        try:
            connection.request(method, path)
            answer = connection.getresponse()
            return answer.status, answer.read()
        finally:
            connection.close()

    def timed_ask(self, path, timeout=30):
        """The status of the answer to a GET and the time the view took for it: from the
        request's last byte sent to the answer's last byte received, both as the kernel
        saw them (to its tick of a few milliseconds)."""
        connection = http.client.HTTPConnection("127.0.0.1", self.view, timeout=timeout)
        try:
            connection.request("GET", path)
            sock = connection.sock
            answer = connection.getresponse()
            answer.read()
            # Milliseconds since the last data went out and since the last came in.
            sent, _, received = struct.unpack_from("<III", sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 104),
                                                   44)
            return answer.status, (sent - received) / 1000
        finally:
            connection.close()

    def tabs(self, count, polls):
        """`count` tabs of the page, each asking for /state and /screen.png in turn every
        200 ms, `polls` times: the times the view took for the answers, and what failed."""
        times, failures = [], []

        def tab():
            for i in range(polls):
                try:
                    status, took = self.timed_ask(("/state", "/screen.png")[i % 2])
                    times.append(took)
                    if status != 200:
                        failures.append(status)
                except OSError as e:
                    failures.append(e)
                time.sleep(0.2)

        threads = [threading.Thread(target=tab) for _ in range(count)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        return sorted(times), failures

    def state(self):
        return json.loads(self.ask("GET", "/state")[1])

    def resident_kib(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate(timeout=60)

    def stop(self, sig=signal.SIGTERM):
        self.process.send_signal(sig)
        _, err = self.process.communicate(timeout=60)
        return self.process.returncode, err


def wait_for(condition, what, timeout=60):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("no " + what + " within %d s" % timeout)
        time.sleep(0.05)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class StateFolder(unittest.TestCase):
    def test_a_second_run_is_refused_and_the_first_keeps_its_calibration(self):
        with tempfile.TemporaryDirectory() as tmp:
            state = os.path.join(tmp, "state")
            first = Sim(self, "--serial", "tcp:0", "--touch-cal", "auto", "--state", state)
            flash = os.path.join(state, FLASH)
            wait_for(lambda: os.path.exists(flash), "first save")
            saved = read(flash)
            second = subprocess.run([SIM, "--script", CALIBRATE, "--state", state], capture_output=True, text=True,
                                    timeout=60)
            self.assertEqual(second.returncode, 2, second.stderr)
            self.assertEqual(second.stderr.count("\n"), 1, second.stderr)
            self.assertIn(state, second.stderr)
            self.assertIn("process %d" % first.process.pid, second.stderr)
            self.assertEqual(first.stop(), (0, ""))
            self.assertEqual(read(flash), saved)
            xmin = struct.unpack_from("<I", saved, TOUCH_PAGE)[0]
            self.assertTrue(1 <= xmin <= 4095, "the first run's touch calibration")

            # The lock ends with its process, however it ends.
            killed = Sim(self, "--serial", "tcp:0", "--state", state)
            killed.process.kill()
            killed.process.communicate(timeout=30)
            after = subprocess.run([SIM, "--serial", "none", "--duration", "0.01", "--state", state],
                                   capture_output=True, text=True, timeout=60)
            self.assertEqual(after.returncode, 0, after.stderr)

    def test_a_link_to_nothing_in_place_of_a_state_file_is_named(self):
        with tempfile.TemporaryDirectory() as tmp:
            os.symlink(os.path.join(tmp, "moved-away.bin"), os.path.join(tmp, FLASH))
            result = subprocess.run([SIM, "--serial", "none", "--duration", "0.01", "--state", tmp],
                                    capture_output=True, text=True, timeout=60)
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn(os.path.join(tmp, FLASH) + " is a symbolic link", result.stderr)
            self.assertEqual(os.readlink(os.path.join(tmp, FLASH)), os.path.join(tmp, "moved-away.bin"))

    def test_a_failed_save_is_told_once_and_the_run_saves_once_it_can(self):
        with tempfile.TemporaryDirectory() as tmp:
            # The last good state: erased flash but for one byte, without a touch calibration.
            old = b"\x00" + b"\xff" * (SECTION_BYTES - 1)
            with open(os.path.join(tmp, FLASH), "wb") as f:
                f.write(old)

            sim = Sim(self, "--serial", "tcp:0", "--touch-cal", "auto", "--state", tmp)
            # A file-size limit below the flash file's fails its writes as a full disk would;
            # set once the flash array is made (a file of its own), before the first save, due
            # a second after.
            resource.prlimit(sim.process.pid, resource.RLIMIT_FSIZE, (SECTION_BYTES // 2, resource.RLIM_INFINITY))
            ready, _, _ = select.select([sim.process.stderr], [], [], 60)
            told = sim.process.stderr.readline() if ready else ""
            self.assertIn(os.path.join(tmp, FLASH), told)
            self.assertIn(os.strerror(27), told)  # EFBIG, "File too large"
            self.assertEqual(read(os.path.join(tmp, FLASH)), old)
            self.assertEqual([name for name in os.listdir(tmp) if name.endswith(".new")], [])
            time.sleep(2.5)  # saves keep failing: told once
            self.assertIsNone(sim.process.poll())
            resource.prlimit(sim.process.pid, resource.RLIMIT_FSIZE, (resource.RLIM_INFINITY,) * 2)
            wait_for(lambda: read(os.path.join(tmp, FLASH)) != old, "save once the disk has room")
            status, err = sim.stop()
            self.assertEqual((status, err), (0, ""))
            xmin = struct.unpack_from("<I", read(os.path.join(tmp, FLASH)), TOUCH_PAGE)[0]
            self.assertTrue(1 <= xmin <= 4095, "the touch calibration kept in memory")


class SlowClients(unittest.TestCase):
    """200 sockets that send a header line every 0.5 s and reconnect when dropped."""

    SOCKETS = 200
    TABS, POLLS = 30, 25  # a page asking every 200 ms, in 30 tabs

    def test_the_page_goes_on_and_ctrl_c_is_prompt(self):
        sim = Sim(self, "--serial", "none", "--view", "http:0")
        stop = threading.Event()
        sockets = []

        def trickle():
            while not stop.is_set():
                for i in range(self.SOCKETS):
                    try:
                        if i >= len(sockets):
                            sockets.append(None)
                        if sockets[i] is None:
                            sockets[i] = socket.create_connection(("127.0.0.1", sim.view), timeout=2)
                            sockets[i].sendall(b"GET /state HTTP/1.1\r\n")
                        sockets[i].sendall(b"X-Slow: %d\r\n" % i)
                    except OSError:
                        if sockets[i] is not None:
                            sockets[i].close()
                        sockets[i] = None
                stop.wait(0.5)

        slow = threading.Thread(target=trickle)
        slow.start()
        try:
            wait_for(lambda: len(sockets) == self.SOCKETS, "slow sockets")
            times, failures = sim.tabs(self.TABS, self.POLLS)
            print("\nslow clients: %d tabs got %d of %d answers, median %.3f s, 95th percentile %.3f s, worst %.3f s"
                  % (self.TABS, len(times), self.TABS * self.POLLS, times[len(times) // 2],
                     times[len(times) * 95 // 100], times[-1]), file=sys.stderr)
            self.assertEqual(failures, [])
            self.assertLess(times[-1], GENEROUS)
            # The bound per client: 64 connections, beside the simulator's own files.
            held = len(os.listdir("/proc/%d/fd" % sim.process.pid))
            print("files the simulator holds open: %d" % held, file=sys.stderr)
            self.assertLess(held, 64 + 32)
            start = time.monotonic()
            status, err = sim.stop(signal.SIGINT)
            took = time.monotonic() - start
        finally:
            stop.set()
            slow.join()
            for s in sockets:
                if s is not None:
                    s.close()
        print("Ctrl-C with slow clients: %.3f s" % took, file=sys.stderr)
        self.assertEqual((status, err), (0, ""))
        self.assertLess(took, GENEROUS)


class HeldUpTab(unittest.TestCase):
    """A busy host holds a browser up between its connection and its request, while a burst
    of slow connections comes: from the tab's own address, more than the bound per client;
    from many addresses, more than the descriptor limit leaves room for."""

    TRIES = 30
    CASES = [  # what is passed, the burst's addresses, its size, the limit of open files
        ("the bound per client", lambda i: "127.0.0.1", 150, None),
        ("the bound on all", lambda i: "127.0.%d.%d" % (1 + i // 1250, 2 + i // 5 % 250), 300, (256, 256)),
    ]

    def test_the_tab_keeps_its_connection(self):
        for bound, address, size, descriptors in self.CASES:
            with self.subTest(bound):
                sim = Sim(self, "--serial", "none", "--view", "http:0", descriptors=descriptors)
                burst, refused = [], []
                for _ in range(self.TRIES):
                    with socket.create_connection(("127.0.0.1", sim.view), timeout=10) as tab:
                        # Answered after the gate has read the tab's connection, and found it empty.
                        sim.ask("GET", "/state")
                        for s in burst:
                            s.close()
                        burst = []
                        for i in range(size):
                            burst.append(socket.socket())
                            burst[-1].settimeout(10)
                            burst[-1].bind((address(i), 0))
                            burst[-1].connect(("127.0.0.1", sim.view))
                            burst[-1].sendall(b"GET /state HTTP/1.1\r\n")
                        try:
                            tab.sendall(b"GET /state HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % sim.view)
                            status = tab.makefile("rb").readline()
                        except OSError as e:
                            status = repr(e)
                        if not status.startswith(b"HTTP/1.1 200"):
                            refused.append(status)
                for s in burst:
                    s.close()
                self.assertEqual(refused, [])
                self.assertEqual(sim.stop(), (0, ""))


class ManyAddresses(unittest.TestCase):
    """Slow sockets from many loopback addresses, more than the descriptor limit allows."""

    ADDRESSES, PER_ADDRESS = 60, 12
    LIMIT = 256

    def test_the_soft_descriptor_limit_is_raised_to_the_hard_one(self):
        sim = Sim(self, "--serial", "none", "--view", "http:0", descriptors=(self.LIMIT, 4096))
        with open("/proc/%d/limits" % sim.process.pid) as f:
            line = next(l for l in f if l.startswith("Max open files"))
        self.assertEqual(line.split()[3:5], ["4096", "4096"])
        self.assertEqual(sim.stop(), (0, ""))

    def test_the_page_goes_on_when_they_would_take_every_descriptor(self):
        sim = Sim(self, "--serial", "none", "--view", "http:0", descriptors=(self.LIMIT, self.LIMIT))
        stop = threading.Event()
        opened = []

        def trickle():
            sockets = {}
            while not stop.is_set():
                for a in range(self.ADDRESSES):
                    for i in range(self.PER_ADDRESS):
                        key = (a, i)
                        try:
                            if key not in sockets:
                                s = socket.socket()
                                s.settimeout(2)
                                s.bind(("127.0.%d.%d" % (1 + a // 250, 2 + a % 250), 0))
                                s.connect(("127.0.0.1", sim.view))
                                s.sendall(b"GET /state HTTP/1.1\r\n")
                                sockets[key] = s
                                opened.append(key)
                            sockets[key].sendall(b"X-Slow: 1\r\n")
                        except OSError:
                            if key in sockets:
                                sockets.pop(key).close()
                stop.wait(0.5)
            for s in sockets.values():
                s.close()

        slow = threading.Thread(target=trickle)
        slow.start()
        try:
            wait_for(lambda: len(opened) >= self.ADDRESSES * self.PER_ADDRESS, "slow sockets")
            times, failures = sim.tabs(10, 10)
            held = len(os.listdir("/proc/%d/fd" % sim.process.pid))
        finally:
            stop.set()
            slow.join()
        print("\n%d slow sockets from %d addresses under a limit of %d files: %d of 100 answers, worst %.3f s, "
              "%d files held" % (self.ADDRESSES * self.PER_ADDRESS, self.ADDRESSES, self.LIMIT, len(times), times[-1],
                                 held), file=sys.stderr)
        self.assertEqual(failures, [])
        self.assertLess(times[-1], GENEROUS)
        self.assertLess(held, self.LIMIT)
        self.assertEqual(sim.stop(), (0, ""))


class Requests(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.loads = os.path.join(self.tmp.name, "loads")
        os.mkdir(self.loads)
        with open(os.path.join(self.loads, "dipole.s1p"), "w") as f:
            f.write("# MHz S RI R 50\n0.1 0.2 0\n200 0.2 0\n")
        os.symlink("/etc/passwd", os.path.join(self.loads, "passwd.s1p"))
        self.sim = Sim(self, "--serial", "none", "--view", "http:0", "--loads", self.loads)

    def tearDown(self):
        status, err = self.sim.stop()
        self.tmp.cleanup()
        self.assertEqual((status, err), (0, ""))

    def raw(self, request, body=b""):
        """Sends the request's head (and as much of the body as is taken); the answer's status line."""
        with socket.create_connection(("127.0.0.1", self.sim.view), timeout=10) as s:
            s.sendall(request)
            status = s.makefile("rb").readline()
            try:
                for _ in range(len(body) // 65536):
                    s.sendall(body[:65536])
            except OSError:
                pass  # refused before it was read
            return status

    def test_bodies_beyond_a_few_kilobytes_are_refused_unread(self):
        host = b"Host: 127.0.0.1:%d\r\n" % self.sim.view
        before = self.sim.resident_kib()
        body = b"x" * (64 << 20)
        status = self.raw(b"POST /serial?line=ver HTTP/1.1\r\n" + host + b"Content-Length: 419430400\r\n\r\n", body)
        self.assertTrue(status.startswith(b"HTTP/1.1 413"), status)
        self.assertTrue(self.raw(b"POST /serial?line=ver HTTP/1.1\r\n" + host +
                                 b"Transfer-Encoding: chunked\r\n\r\n").startswith(b"HTTP/1.1 411"))
        self.assertTrue(self.raw(b"POST /touch?up HTTP/1.1\r\n" + host + b"Content-Length: 4096\r\n\r\n" +
                                 b"x" * 4096).startswith(b"HTTP/1.1 200"))
        grown = self.sim.resident_kib() - before
        print("\nresident memory after a 400 MB body was offered: %+d KiB" % grown, file=sys.stderr)
        self.assertLess(grown, 16 << 10)

    def test_doubled_host_or_origin_is_refused(self):
        own = b"Host: 127.0.0.1:%d\r\n" % self.sim.view
        origin = b"Origin: http://127.0.0.1:%d\r\n" % self.sim.view
        for head in (own + own, own + b"Host: attacker.example\r\n", own + origin + origin,
                     own + origin + b"Origin: http://attacker.example\r\n"):
            with self.subTest(head=head):
                self.assertTrue(self.raw(b"POST /jumper?pos=hw HTTP/1.1\r\n" + head + b"\r\n")
                                .startswith(b"HTTP/1.1 403"))
        self.assertTrue(self.raw(b"GET /state HTTP/1.1\r\n" + own + origin + b"\r\n").startswith(b"HTTP/1.1 200"))
        self.assertEqual(self.sim.state()["jumper"], "normal")

    def test_shapes_the_library_reads_apart_from_the_gate_are_refused(self):
        own = b"127.0.0.1:%d" % self.sim.view
        smuggled = b"POST /jumper?pos=hw HTTP/1.1\r\nHost: " + own + b"\r\nContent-Length: 0\r\n\r\n"
        cases = [
            (b"POST /jumper?pos=hw HTTP/1.1\r\nHost: " + own + b"\x00.evil.example\r\n\r\n", b"400"),
            (b"POST /jumper?pos=hw HTTP/1.1\r\nHost: " + own + b"\r\nOrigin:\r\n\r\n", b"403"),
            (b"POST /jumper?pos=hw HTTP/1.1\r\nHost: " + own.replace(b":", b"%3a") + b"\r\n\r\n", b"403"),
            (b"POST /jumper?pos=hw HTTP/1.1\r\nHost: " + own.replace(b"1", b"%31", 1) + b"\r\n\r\n", b"403"),
            # A bare LF: the library would see a body the gate did not, and serve it as a request.
            (b"POST /touch?up HTTP/1.1\r\nHost: " + own + b"\r\nX-A: b\nContent-Length: %d\r\n\r\n" % len(smuggled) +
             smuggled, b"400"),
            (b"POST /touch?up HTTP/1.1\r\nHost: " + own + b"\r\nX-A: b\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" +
             smuggled, b"400"),
            (b"POST /touch?up HTTP/1.1\r\nHost: " + own + b"\r\nX-A: b\r\n Content-Length: %d\r\n\r\n" %
             len(smuggled) + smuggled, b"400"),
            (b"GET /state HTTP/1.1\r\nHost: " + own + b"\x1b[2J\r\n\r\n", b"400"),
        ]
        for request, status in cases:
            with self.subTest(request=request):
                answer = self.raw(request)
                self.assertTrue(answer.startswith(b"HTTP/1.1 " + status), answer)
        time.sleep(0.2)
        self.assertEqual(self.sim.state()["jumper"], "normal")

    def test_a_multi_range_request_is_refused_and_one_range_is_served(self):
        host = b"Host: 127.0.0.1:%d\r\n" % self.sim.view
        ranges = b",".join([b"0-"] * 2040)
        with socket.create_connection(("127.0.0.1", self.sim.view), timeout=10) as s:
            s.sendall(b"GET /screen.png HTTP/1.1\r\n" + host + b"Range: bytes=" + ranges + b"\r\n\r\n")
            answer = b""
            while chunk := s.recv(65536):
                answer += chunk
        self.assertTrue(answer.startswith(b"HTTP/1.1 416"), answer[:100])
        self.assertLess(len(answer), 1024)
        self.assertTrue(self.raw(b"GET /screen.png HTTP/1.1\r\n" + host + b"Range: bytes=0-\r\nRange: bytes=0-\r\n\r\n")
                        .startswith(b"HTTP/1.1 416"))
        self.assertTrue(self.raw(b"GET /screen.png HTTP/1.1\r\n" + host + b"Range: bytes=0-9\r\n\r\n")
                        .startswith(b"HTTP/1.1 206"))

    def test_a_link_out_of_the_loads_folder_is_neither_offered_nor_read(self):
        self.assertEqual(self.sim.state()["loads"], ["dipole.s1p"])
        status, body = self.sim.ask("POST", "/load?spec=s1p%3Apasswd.s1p")
        self.assertEqual(status, 400)
        self.assertIn(b"no .s1p file", body)

    def test_a_large_load_is_read_while_the_instrument_runs(self):
        with open(os.path.join(self.loads, "large.s1p"), "w") as f:
            f.write("# Hz S RI R 50\n")
            lines = 2600000  # 53 MB
            f.writelines("%d 0.2 0.1\n" % (100000 + 100 * i) for i in range(lines))
        wait_for(lambda: self.sim.state()["running"], "boot")
        answer = []
        post = threading.Thread(target=lambda: answer.append(self.sim.ask("POST", "/load?spec=s1p%3Alarge.s1p",
                                                                          timeout=120)))
        start = self.sim.state()["time"]
        post.start()
        advanced = False
        while post.is_alive():
            # Published between slices: it moves only while the firmware runs.
            advanced = advanced or self.sim.state()["time"] > start + 0.2
            time.sleep(0.05)
        post.join()
        self.assertEqual(answer, [(200, b"ok\n")])
        self.assertTrue(advanced, "the instrument stood still while the file was read")
        self.assertTrue(self.sim.state()["load"].endswith("large.s1p"))


class Typing(unittest.TestCase):
    def test_a_client_that_leaves_mid_line_holds_up_neither_the_page_nor_the_next(self):
        with client.walked_to_remote_control(SIM, ["--serial", "tcp:0"]) as sim:
            def typed(*lines):
                return lambda: [(l["text"], l["ended"]) for l in sim.serial_log()
                                if l["from"] == "host"][-len(lines):] == list(lines)

            first = client.TcpLine(sim.tcp_port)
            first.write(b"ve")
            sim.wait_until(typed(("ve", False)), "the client's bytes", 5)
            sim.post("serial?line=ver")
            sim.wait_virtual(0.5)
            self.assertTrue(typed(("ve", False))(), "the page's line waits while the client is inside its own")
            first.close()

            def answered():
                said = [l["text"] for l in sim.serial_log() if l["from"] == "instrument"]
                return said[-2:] == ["ERROR", client.VERSION]

            sim.wait_until(typed(("ve", True), ("ver", True)), "the unfinished line ended and the page's typed", 5)
            sim.wait_until(answered, "the answers to both", 5)
            second = client.TcpLine(sim.tcp_port)
            try:
                self.assertEqual(client.Replies(second).command("ver"), client.VERSION)
            finally:
                second.close()

    def test_the_pages_lines_go_between_the_pcs(self):
        with open(os.path.join(HERE, "to_remote_control.txt")) as f:
            route = f.read()
        with tempfile.TemporaryDirectory() as tmp:
            script = os.path.join(tmp, "run.txt")
            with open(script, "w") as f:
                f.write(route + "wait forever\n")
            # At the line's own pace, so that the PC's lines, 30 ms apart, keep it busy; held
            # until the PC has reached the remote-control window.
            sim = client.Simulator(SIM, ["--script", script, "--touch-cal", "auto", "--serial", "tcp:0", "--view",
                                         "http:0", "--hold", "--realtime", "--duration", "600"], announced=2)
            try:
                pc = socket.create_connection(("127.0.0.1", sim.tcp_port), timeout=60)
                heard = b""

                def hear(until):
                    nonlocal heard
                    while not until():
                        heard += pc.recv(4096)

                # Bytes before the window opens are discarded: knock until it answers.
                def answers():
                    return [line["text"] for line in sim.serial_log() if line["from"] == "instrument"]

                while not answers():
                    pc.sendall(b"\r")
                    sim.wait_virtual(0.5)
                replies = client.Replies(client.TcpLine.of(pc), sim)
                for answer in answers():
                    self.assertEqual((answer, replies.next()), ("ERROR", "ERROR"))
                sim.go()
                pc.settimeout(60)
                heard = b""
                pcs = 100
                page = threading.Thread(target=lambda: [sim.post("serial?line=ver") for _ in range(50)])
                page.start()
                for _ in range(pcs):
                    pc.sendall(b"fq14000000\r")
                    time.sleep(0.03)
                page.join()
                hear(lambda: heard.count(b"\r") >= pcs + 50)
                time.sleep(0.5)
                pc.settimeout(0.2)
                try:
                    heard += pc.recv(4096)
                except socket.timeout:
                    pass
                pc.close()
            finally:
                status, err = sim.stop(), sim.errors
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(sorted(heard.split(b"\r")[:-1]), sorted([b"OK"] * pcs + [b"AA-170 201"] * 50))


if __name__ == "__main__":
    SIM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
