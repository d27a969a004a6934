#!/usr/bin/env python3
"""qorax-sim as a process: exit statuses, its one-line errors, scripts, signals, state.

Usage: cli_test.py PATH/TO/qorax-sim
"""
import http.client
import json
import os
import re
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import qorax_sim_client as client  # noqa: E402
from qorax_sim_client import HANG_GUARD_S  # noqa: E402
import qorax_storage  # noqa: E402 (generated from the storage map into the build tree)

SIM = None


def run(*args):
    return client.run(SIM, *args)


class Errors(unittest.TestCase):
    def assert_usage_error(self, args, *words):
        result = run(*args)
        self.assertEqual(result.returncode, 2, args)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        for word in words:
            self.assertIn(word, lines[0])
        self.assertEqual(result.stdout, "")

    def test_every_bad_option_or_value_is_named_with_status_2(self):
        cases = [
            (["--nonsense"], "--nonsense"),
            (["--image", "/no/such.elf"], "--image", "/no/such.elf"),
            (["--image", __file__], "--image", "no ELF"),
            (["--serial", "rs232"], "--serial", "rs232"),
            (["--serial", "tcp:70000"], "--serial", "tcp:70000"),
            (["--load", "q:1"], "--load", "q:1"),
            (["--load", "s1p:/no/such.s1p"], "--load", "/no/such.s1p"),
            (["--load", "s1p:/dev/zero"], "--load", "/dev/zero"),
            (["--load", "r:1e999"], "--load", "1e999"),
            (["--load", "tline:len=1,vf=1e-320,load=r:50"], "--load", "vf=1e-320"),
            (["--load", "tline:len=1,vf=1,load=" * 5000 + "r:50"], "--load", "nested deeper"),
            (["--frontend", "cheap"], "--frontend", "cheap"),
            (["--touch-cal", "yes"], "--touch-cal", "yes"),
            (["--fast", "--realtime"], "--realtime", "--fast"),
            (["--hold"], "--hold", "--view"),
            (["--duration", "-3"], "--duration", "-3"),
            (["--view", "vnc:1"], "--view", "vnc:1"),
            (["--loads", "/no/such/folder"], "--loads", "/no/such/folder"),
            (["--script", "/no/such/script"], "--script", "/no/such/script"),
            (["--script", "/dev/zero"], "--script", "/dev/zero", "not a regular file"),
            (["--window", "panoramic"], "--window", "panoramic"),
            (["--window", "remote-control"], "--window remote-control", "calibrated", "--touch-cal auto"),
        ]
        for args, *words in cases:
            with self.subTest(args=args):
                self.assert_usage_error(args, *words)

    def test_bad_script_line_is_named_by_file_and_line(self):
        cases = [("tap 400 10", "tap", "400"), ("load r:abc", "load", "r:abc"), ("jumper up", "jumper", "up")]
        with tempfile.TemporaryDirectory() as tmp:
            script = os.path.join(tmp, "s.txt")
            for line, *words in cases:
                with self.subTest(line=line):
                    with open(script, "w") as f:
                        f.write("# comment\nwait 10\n%s\n" % line)
                    self.assert_usage_error(["--script", script], script + ":3:", *words)

    def test_state_folder_that_cannot_be_made_is_named(self):
        with tempfile.NamedTemporaryFile() as f:
            self.assert_usage_error(["--state", os.path.join(f.name, "x"), "--serial", "none"], "--state")

    def test_a_link_in_the_state_folder_is_refused_and_its_target_left_alone(self):
        with tempfile.TemporaryDirectory() as tmp:
            victim = os.path.join(tmp, "victim.txt")
            state = os.path.join(tmp, "st")
            os.mkdir(state)
            for name in ("lock", "flash-storage.bin", "backup-registers.bin"):
                for target in (victim, os.path.join(tmp, "gone")):
                    with self.subTest(name=name, dangling=target != victim):
                        with open(victim, "w") as f:
                            f.write("not the device's\n")
                        link = os.path.join(state, name)
                        os.symlink(target, link)
                        self.assert_usage_error(["--state", state, "--serial", "none", "--duration", "1"],
                                                "--state", link, "symbolic link")
                        os.unlink(link)
                        with open(victim) as f:
                            self.assertEqual(f.read(), "not the device's\n")
                        self.assertFalse(os.path.lexists(os.path.join(tmp, "gone")))

    def test_port_in_use_is_named(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            for args in (["--serial", "tcp:%d" % port], ["--serial", "none", "--view", "http:%d" % port]):
                with self.subTest(args=args):
                    self.assert_usage_error(args, args[-2], str(port), "in use")

    def test_a_port_another_simulator_listens_on_is_refused(self):
        cases = [(["--serial", "none", "--view", "http:%d"], r"view: http://127\.0\.0\.1:(\d+)/"),
                 (["--serial", "tcp:%d"], r"serial: tcp 127\.0\.0\.1:(\d+)")]
        for args, announced in cases:
            option = args[-2]
            with self.subTest(option=option):
                first = subprocess.Popen([SIM, *(a.replace("%d", "0") for a in args)],
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                try:
                    port = int(re.match(announced, first.stdout.readline()).group(1))
                    self.assert_usage_error([a.replace("%d", str(port)) for a in args], option, str(port), "in use")
                finally:
                    first.send_signal(signal.SIGTERM)
                    first.communicate(timeout=HANG_GUARD_S)

    def test_serial_and_view_on_one_port_are_refused(self):
        self.assert_usage_error(["--serial", "tcp:%d" % 18765, "--view", "http:%d" % 18765],
                                "--serial", "--view", "18765", "same port")

    def test_a_failed_run_leaves_links_alone(self):
        with tempfile.TemporaryDirectory() as tmp, socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            in_use = str(taken.getsockname()[1])
            live = os.path.join(tmp, "live")
            first = subprocess.Popen([SIM, "--serial", "pty:" + live, "--touch-cal", "auto"],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                live_pts = first.stdout.readline().split(" ", 1)[1].strip()
                self.assertEqual(first.stdout.readline(), "serial link: %s\n" % live)
                # What a killed run leaves: its terminal is gone.
                dangling = os.path.join(tmp, "dangling")
                gone_pts = os.path.join(tmp, "no-such-pts")
                cases = [
                    (live, live_pts, [], ["--serial", live, "still there"]),
                    (live, live_pts, ["--view", "http:" + in_use], ["--view", in_use]),
                    (dangling, gone_pts, ["--image", "/no/such.elf"], ["--image"]),
                    (dangling, gone_pts, ["--view", "http:" + in_use], ["--view", in_use]),
                    (dangling, gone_pts, ["--state", os.path.join(__file__, "x")], ["--state"]),
                ]
                for link, target, args, words in cases:
                    with self.subTest(link=os.path.basename(link), args=args):
                        if link == dangling:
                            if os.path.lexists(dangling):
                                os.unlink(dangling)
                            os.symlink(gone_pts, dangling)
                        self.assert_usage_error(["--serial", "pty:" + link, "--duration", "1", *args], *words)
                        self.assertEqual(os.readlink(link), target)
            finally:
                first.send_signal(signal.SIGTERM)
                first.communicate(timeout=HANG_GUARD_S)
            self.assertFalse(os.path.lexists(live))

    def test_help_exits_0(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0)
        self.assertIn("--touch-cal", result.stdout)


class Scripts(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def run_script(self, text, *args):
        script = os.path.join(self.tmp.name, "run.txt")
        with open(script, "w") as f:
            f.write(text)
        return run("--script", script, *args), script

    def tearDown(self):
        self.tmp.cleanup()

    def test_screenshot_is_a_png_of_the_screen(self):
        png = os.path.join(self.tmp.name, "a screen.png")
        result, _ = self.run_script('wait 200\nscreenshot "%s"\n' % png)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "", "no serial line: a script implies --serial none")
        with open(png, "rb") as f:
            header = f.read(24)
        self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", header[16:24]), (320, 240))

    def test_expected_replies_are_consumed_in_order(self):
        with open(client.ROUTE_TO_REMOTE_CONTROL) as f:
            route = f.read()
        steps = ("send ver\n"
                 "expect \"AA-170 201\\r\" 3000\n"
                 "send \"\\tFQ7000000  \"\n"
                 "send bogus\n"
                 "expect OK\n"
                 "expect ERROR\n"
                 "expect OK 500\n")  # the one OK was consumed
        result, script = self.run_script(route + steps, "--touch-cal", "auto")
        self.assertEqual(result.returncode, 1, result.stderr)
        last = route.count("\n") + steps.count("\n")
        # What followed the last match: the CR after ERROR.
        self.assertIn("%s:%d: expected \"OK\" within 500 ms; the instrument sent \"\\r\" since the previous match"
                      % (script, last), result.stderr)

    def test_missing_reply_fails_with_status_1_naming_the_line(self):
        result, script = self.run_script("wait 10\nexpect NEVER 50\nwait 10\n")
        self.assertEqual(result.returncode, 1)
        self.assertIn(script + ":2: expected \"NEVER\" within 50 ms; the instrument sent nothing since the start",
                      result.stderr)

    def test_quit_ends_the_run_before_later_steps(self):
        result, _ = self.run_script("quit\nexpect NEVER 50\n")
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_measuring_outside_the_load_data_holds_its_edge_and_says_so_once(self):
        s1p = os.path.join(self.tmp.name, "short.s1p")
        with open(s1p, "w") as f:
            f.write("# MHz S RI R 50\n1 0.1 0\n10 0.2 0\n")
        with open(client.ROUTE_TO_REMOTE_CONTROL) as f:
            route = f.read()
        # 0.2 at the upper edge is 75 ohm; two sweeps beyond it, then the file put on anew.
        sweeps = ("send fq20000000\nexpect OK\nsend frx2\nexpect \",75.\" 5000\nexpect OK 5000\n"
                  "send fq30000000\nexpect OK\nsend frx2\nexpect OK 5000\n"
                  "load s1p:%s\nsend fq20000000\nexpect OK\nsend frx2\nexpect OK 5000\n" % s1p)
        result, _ = self.run_script(route + sweeps, "--touch-cal", "auto", "--load", "s1p:" + s1p,
                                    "--frontend", "ideal")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertIn(s1p, lines[0])
        self.assertIn("1000000 Hz .. 10000000 Hz", lines[0])

    def test_duration_ends_a_wait_forever(self):
        result, _ = self.run_script("wait forever\n", "--duration", "0.5")
        self.assertEqual(result.returncode, 0, result.stderr)


class WindowWalk(unittest.TestCase):
    """--window remote-control: the walk through the window cycle after start-up."""
    ANSWERED = 'send ver\nexpect "AA-170 201\\r" 1000\n'

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.state = os.path.join(self.tmp.name, "state")
        self.assertEqual(run("--serial", "none", "--duration", "0.01", "--touch-cal", "auto",
                             "--state", self.state).returncode, 0)
        self.script = os.path.join(self.tmp.name, "answered.txt")
        with open(self.script, "w") as f:
            f.write(self.ANSWERED)

    def tearDown(self):
        self.tmp.cleanup()

    def test_the_instrument_is_left_answering_its_first_line(self):
        for args in (["--touch-cal", "auto"], ["--state", self.state]):
            with self.subTest(args=args):
                result = run("--window", "remote-control", "--script", self.script, *args)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")

    def test_a_tap_the_window_does_not_take_stops_the_walk_naming_the_windows(self):
        # The panel's y axis upside down: the tap meant for the Exit row lands on the top line.
        with open(os.path.join(self.state, "flash-storage.bin"), "r+b") as f:
            invert_y = qorax_storage.TOUCH_PAGE - qorax_storage.SECTION_BASE + 6 * 4
            f.seek(invert_y)
            flag = struct.unpack("<I", f.read(4))[0]
            f.seek(invert_y)
            f.write(struct.pack("<I", flag ^ 1))
        result = run("--window", "remote-control", "--script", self.script, "--state", self.state)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stderr, "qorax-sim: the panoramic window did not come after the tap in the "
                                        "configuration window within 30 s of virtual time\n")


class Hints(unittest.TestCase):
    def test_an_uncalibrated_panel_nobody_can_tap_is_pointed_out(self):
        with tempfile.TemporaryDirectory() as tmp:
            calibrated = os.path.join(tmp, "calibrated")
            self.assertEqual(run("--serial", "none", "--duration", "0.01", "--touch-cal", "auto",
                                 "--state", calibrated).returncode, 0)
            script = os.path.join(tmp, "s.txt")
            with open(script, "w") as f:
                f.write("wait 10\n")
            cases = [
                ([], True),
                (["--touch-cal", "auto"], False),
                (["--state", calibrated], False),
                (["--state", os.path.join(tmp, "fresh")], True),
                (["--view", "http:0"], False),
                (["--script", script], False),
            ]
            for args, hint in cases:
                with self.subTest(args=args):
                    result = run("--serial", "none", "--duration", "0.01", *args)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    if hint:
                        self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                        self.assertIn("not calibrated", result.stderr)
                        self.assertIn("--touch-cal auto", result.stderr)
                    else:
                        self.assertEqual(result.stderr, "")


class Signals(unittest.TestCase):
    def test_stop_signals_save_state_and_exit_0(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig), tempfile.TemporaryDirectory() as tmp:
                state = os.path.join(tmp, "state", "device")
                sim = subprocess.Popen([SIM, "--serial", "tcp:0", "--touch-cal", "auto", "--state", state],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                line = sim.stdout.readline()
                self.assertRegex(line, r"^serial: tcp 127\.0\.0\.1:\d+\n$")
                port = int(line.rsplit(":", 1)[1])
                with socket.create_connection(("127.0.0.1", port), timeout=HANG_GUARD_S):
                    pass
                sim.send_signal(sig)
                _, err = sim.communicate(timeout=HANG_GUARD_S)
                self.assertEqual(sim.returncode, 0, err)
                # The touch calibration stored before boot is in the touch page of the saved
                # flash storage: xmin is a possible reading.
                with open(os.path.join(state, "flash-storage.bin"), "rb") as f:
                    f.seek(qorax_storage.TOUCH_PAGE - qorax_storage.SECTION_BASE)
                    xmin = struct.unpack("<I", f.read(4))[0]
                self.assertTrue(1 <= xmin <= 4095, xmin)

    def test_a_failed_save_is_named_once(self):
        with tempfile.TemporaryDirectory() as tmp:
            state = os.path.join(tmp, "state")
            sim = subprocess.Popen([SIM, "--serial", "tcp:0", "--touch-cal", "auto", "--state", state],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            self.assertRegex(sim.stdout.readline(), r"^serial: ")
            # A folder where the flash file goes cannot be replaced, not even by root.
            os.makedirs(os.path.join(state, "flash-storage.bin", "in-the-way"))
            # The simulator saves its state every second of the host's time (not the board's):
            # saves fail before the last one, and the failure is told once.
            time.sleep(2.5)
            sim.send_signal(signal.SIGTERM)
            _, err = sim.communicate(timeout=HANG_GUARD_S)
            self.assertEqual(sim.returncode, 1, err)
            self.assertEqual(err.count("cannot replace"), 1, err)

    def test_serial_link_lasts_as_long_as_the_run(self):
        with tempfile.TemporaryDirectory() as tmp:
            link = os.path.join(tmp, "ttyQORAX")
            sim = subprocess.Popen([SIM, "--serial", "pty:" + link, "--touch-cal", "auto"],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            lines = [sim.stdout.readline(), sim.stdout.readline()]
            self.assertRegex(lines[0], r"^serial: /dev/pts/\d+\n$")
            self.assertEqual(lines[1], "serial link: %s\n" % link)
            self.assertEqual(os.readlink(link), lines[0].split(" ", 1)[1].strip())
            sim.send_signal(signal.SIGTERM)
            _, err = sim.communicate(timeout=HANG_GUARD_S)
            self.assertEqual(sim.returncode, 0, err)
            self.assertFalse(os.path.lexists(link))


class View(unittest.TestCase):
    def test_page_screen_and_touches_are_served_on_loopback(self):
        sim = subprocess.Popen([SIM, "--serial", "none", "--view", "http:0"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            line = sim.stdout.readline()
            self.assertRegex(line, r"^view: http://127\.0\.0\.1:\d+/\n$")
            url = line.split(" ", 1)[1].strip()
            with urllib.request.urlopen(url, timeout=HANG_GUARD_S) as page:
                self.assertIn('src="screen.png"', page.read().decode())
            with urllib.request.urlopen(url + "screen.png", timeout=HANG_GUARD_S) as png:
                self.assertEqual(png.headers["Content-Type"], "image/png")
                header = png.read(24)
            self.assertEqual(struct.unpack(">II", header[16:24]), (320, 240))

            def touch(query):
                request = urllib.request.Request(url + "touch?" + query, data=b"", method="POST")
                try:
                    with urllib.request.urlopen(request, timeout=HANG_GUARD_S) as answer:
                        return answer.status
                except urllib.error.HTTPError as e:
                    return e.code

            self.assertEqual(touch("x=319&y=239"), 200)
            self.assertEqual(touch("up"), 200)
            for bad in ("x=320&y=0", "x=0&y=240", "x=-1&y=5", "x=5", ""):
                with self.subTest(query=bad):
                    self.assertEqual(touch(bad), 400)
            # As "curl -X POST" sends it: no Content-Length and no body, answered at once.
            port = int(url.rstrip("/").rsplit(":", 1)[1])
            for query, status in ((b"x=5&y=5", b"200"), (b"up", b"200"), (b"x=999&y=5", b"400")):
                with self.subTest(bare=query), socket.create_connection(("127.0.0.1", port), timeout=HANG_GUARD_S) as bare:
                    bare.sendall(b"POST /touch?" + query + b" HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % port)
                    self.assertEqual(bare.recv(64).split(b" ")[1], status)
        finally:
            sim.send_signal(signal.SIGTERM)
            _, err = sim.communicate(timeout=HANG_GUARD_S)
        self.assertEqual(sim.returncode, 0, err)

    def test_ctrl_c_is_prompt_while_a_browser_keeps_its_connections_open(self):
        sim = subprocess.Popen([SIM, "--serial", "none", "--view", "http:0"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        port = int(sim.stdout.readline().rstrip("/\n").rsplit(":", 1)[1])
        reused = http.client.HTTPConnection("127.0.0.1", port, timeout=HANG_GUARD_S)
        reused.request("GET", "/screen.png")
        reused.getresponse().read()
        with socket.create_connection(("127.0.0.1", port), timeout=HANG_GUARD_S):  # a request never sent
            start = time.monotonic()
            sim.send_signal(signal.SIGINT)
            _, err = sim.communicate(timeout=HANG_GUARD_S)
        reused.close()
        self.assertEqual(sim.returncode, 0, err)
        # The library's default would hold each connection 5 s of the host's time; a busy
        # machine's slower exit stays well below that.
        self.assertLess(time.monotonic() - start, 4.5)


class Bench(unittest.TestCase):
    """The load, the jumper and the serial line over HTTP, and what is refused."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.loads = os.path.join(self.tmp.name, "loads")
        os.mkdir(self.loads)
        for name in ("dipole.s1p", os.path.join("..", "outside.s1p")):
            with open(os.path.join(self.loads, name), "w") as f:
                f.write("# MHz S RI R 50\n0.1 0.2 0\n200 0.2 0\n")
        # Opening it would block the simulator: a refusal that read it would never answer.
        os.mkfifo(os.path.join(self.tmp.name, "fifo.s1p"))
        script = os.path.join(self.tmp.name, "run.txt")
        with open(client.ROUTE_TO_REMOTE_CONTROL) as f:
            route = f.read()
        with open(script, "w") as f:
            f.write(route + "wait forever\n")
        self.sim = client.Simulator(SIM, ["--script", script, "--touch-cal", "auto", "--view", "http:0", "--hold",
                                          "--loads", self.loads, "--duration", "600"], announced=1)
        self.port = int(re.match(r"http://127\.0\.0\.1:(\d+)/", self.sim.view).group(1))

    def tearDown(self):
        status = self.sim.stop()
        self.tmp.cleanup()
        self.assertEqual(status, 0, self.sim.errors)

    def ask(self, method, path, headers=None):
        """A "bare POST" goes as "curl -X POST" sends it: without Content-Length."""
        headers = headers or {}
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=HANG_GUARD_S)
        try:
            if method == "bare POST":
                connection.putrequest("POST", path, skip_host="Host" in headers)
                for name, value in headers.items():
                    connection.putheader(name, value)
                connection.endheaders()
            else:
                connection.request(method, path, headers=headers)
            answer = connection.getresponse()
            return answer.status, answer.read().decode()
        finally:
            connection.close()

    def state(self):
        status, body = self.ask("GET", "/state")
        self.assertEqual(status, 200)
        return json.loads(body)

    def test_changes_show_in_the_state(self):
        start = self.state()
        while not start["running"]:  # asked before the boot
            start = self.state()
        self.assertEqual(start["load"], start["defaultLoad"])
        self.assertEqual((start["jumper"], start["running"], start["loads"]), ("normal", True, ["dipole.s1p"]))
        cases = [
            ("/load?spec=r%3A75", "load", "r:75"),
            ("/load?spec=open", "load", "open"),
            ("/load?spec=s1p%3Adipole.s1p", "load", "s1p:" + os.path.join(self.loads, "dipole.s1p")),
            ("/jumper?pos=hw", "jumper", "hw"),
            ("/jumper?pos=normal", "jumper", "normal"),
        ]
        for path, key, value in cases:
            with self.subTest(path=path):
                self.assertEqual(self.ask("POST", path), (200, "ok\n"))
                self.assertEqual(self.state()[key], value)
        self.sim.wait_virtual(0.1)
        self.assertGreater(self.state()["time"], start["time"])

    def test_the_held_clock_runs_only_as_far_as_it_is_let(self):
        def clock():
            state = self.state()
            return state["time"], state["holdAt"], state["held"]

        self.assertEqual(clock(), (0.0, 0.0, True))
        time.sleep(0.3)  # nobody lets it run
        self.assertEqual(clock(), (0.0, 0.0, True))
        screen = self.sim.get("screen.png")
        self.assertEqual(self.ask("POST", "/clock?until=2.5"), (200, "ok\n"))
        self.assertEqual(self.state()["holdAt"], 2.5)
        while not self.state()["held"]:
            time.sleep(client.CLOCK_POLL_S)
        self.assertEqual(clock(), (2.5, 2.5, True))
        # The screen of the instant it stands at: the start-up screen drawn by now.
        self.assertNotEqual(self.sim.get("screen.png"), screen)
        self.assertEqual(self.ask("POST", "/clock?until=1"), (200, "ok\n"))  # passed: it stands where it is
        self.assertEqual(clock(), (2.5, 2.5, True))
        self.assertEqual(self.ask("POST", "/clock?go"), (200, "ok\n"))
        self.assertIsNone(self.state()["holdAt"])
        while self.state()["time"] <= 2.5:
            time.sleep(client.POLL_S)
        self.assertEqual(self.ask("POST", "/clock?hold"), (200, "ok\n"))
        stood = clock()
        self.assertEqual(stood[1:], (stood[0], True))
        time.sleep(0.3)
        self.assertEqual(clock(), stood)

    def test_refusals_say_why_and_change_nothing(self):
        own = "127.0.0.1:%d" % self.port
        attacker = {"Origin": "http://attacker.example"}
        cases = [
            ("POST", "/load?spec=s1p%3A..%2Foutside.s1p", {}, 400, "without a folder"),
            ("POST", "/load?spec=s1p%3A" + urllib.parse.quote(os.path.join(self.tmp.name, "fifo.s1p"), safe=""), {},
             400, "without a folder"),
            ("POST", "/load?spec=tline%3Alen%3D1%2Cvf%3D0.66%2Cload%3Ds1p%3A..%2Ffifo.s1p", {}, 400, "without a folder"),
            ("POST", "/load?spec=s1p%3Amissing.s1p", {}, 400, "no .s1p file"),
            ("POST", "/load?spec=r%3Azz", {}, 400, "load 'r:zz': bad value 'zz' for r"),
            ("POST", "/load", {}, 400, "spec="),
            ("POST", "/jumper?pos=up", {}, 400, "pos=hw"),
            ("POST", "/serial?line=a%0Db", {}, 400, "without CR or LF"),
            ("POST", "/clock?until=-1", {}, 400, "/clock?until=SECONDS"),
            ("POST", "/clock?until=1s", {}, 400, "/clock?until=SECONDS"),
            ("POST", "/clock?until=", {}, 400, "/clock?until=SECONDS"),
            ("POST", "/clock?until=1e99", {}, 400, "/clock?until=SECONDS"),
            ("POST", "/clock?hold&go", {}, 400, "/clock?hold or /clock?go"),
            ("POST", "/clock", {}, 400, "/clock?hold or /clock?go"),
            ("GET", "/clock?go", {}, 405, "ask with POST"),
            ("GET", "/serial?from=abc", {}, 400, "from=N"),
            ("GET", "/serial?from=-5", {}, 400, "from=N"),
            ("GET", "/serial?from=", {}, 400, "from=N"),
            ("GET", "/serial?from=99999999999999999999", {}, 400, "from=N"),
            ("GET", "/load?spec=r%3A1", {}, 405, "ask with POST"),
            ("POST", "/state", {}, 405, "ask with GET"),
            ("bare POST", "/state", {}, 405, "ask with GET"),
            ("POST", "/screen.png", {}, 405, "ask with GET"),
            ("POST", "/nothing", {}, 404, "nothing at /nothing"),
            ("bare POST", "/nothing", {}, 404, "nothing at /nothing"),
            ("GET", "/nothing", {}, 404, "nothing at /nothing"),
            ("POST", "/load?spec=r%3A75", attacker, 403, "attacker.example"),
            ("POST", "/jumper?pos=hw", {"Origin": "http://127.0.0.1:%d" % (self.port + 1)}, 403, "not one from"),
            ("POST", "/jumper?pos=hw", {"Origin": "null"}, 403, "not one from"),
            ("POST", "/load?spec=r%3A75", {"Host": "attacker.example:%d" % self.port}, 403, own),
            ("POST", "/touch?x=10&y=10", {"Host": "127.0.0.1"}, 403, own),
            ("GET", "/state", {"Host": "attacker.example:%d" % self.port}, 403, own),
            # The guard comes first, whatever else is wrong.
            ("bare POST", "/nothing", attacker, 403, "attacker.example"),
            ("POST", "/state", attacker, 403, "attacker.example"),
            ("GET", "/serial?from=abc", attacker, 403, "attacker.example"),
        ]
        before = self.state()
        for method, path, headers, status, words in cases:
            with self.subTest(method=method, path=path, headers=headers):
                answer = self.ask(method, path, headers)
                self.assertEqual(answer[0], status, answer[1])
                self.assertIn(words, answer[1])
                self.assertTrue(answer[1].endswith("\n"), answer[1])
        after = self.state()
        self.assertEqual((after["load"], after["jumper"]), (before["load"], before["jumper"]))

    def knock(self):
        """Sends ver until the remote-control window answers; the serial lines so far."""
        lines = []

        def answered():
            nonlocal lines
            lines = json.loads(self.ask("GET", "/serial?from=0")[1])["lines"]
            if any(l["text"] == "AA-170 201" for l in lines):
                return True
            # Until the remote-control window opens, the line is discarded.
            self.assertEqual(self.ask("POST", "/serial?line=ver"), (200, "ok\n"))
            self.sim.wait_virtual(0.2)
            return False

        self.sim.wait_until(answered, "the answer to ver", 60)
        return lines

    def test_a_line_sent_and_its_reply_are_in_the_serial_stream(self):
        lines = self.knock()
        reply = next(i for i, l in enumerate(lines) if l["text"] == "AA-170 201")
        asked = lines[reply - 1]
        self.assertEqual((asked["from"], asked["text"], asked["ended"]), ("host", "ver", True))
        self.assertEqual(lines[reply]["from"], "instrument")
        # Ten characters at 9600 baud are about 10 ms of virtual time.
        self.assertGreater(lines[reply]["t"], asked["t"] + 0.005)
        later = json.loads(self.ask("GET", "/serial?from=%d" % lines[reply]["n"])[1])["lines"]
        self.assertEqual(later[0]["n"], lines[reply]["n"])

    def test_a_file_held_at_its_edge_says_so_in_the_state(self):
        with open(os.path.join(self.loads, "narrow.s1p"), "w") as f:
            f.write("# MHz S RI R 50\n1 0.2 0\n2 0.2 0\n")
        self.knock()
        self.assertEqual(self.ask("POST", "/load?spec=s1p%3Anarrow.s1p"), (200, "ok\n"))
        self.assertEqual(self.state()["notice"], "")
        for line in ("fq14000000", "frx1"):
            self.assertEqual(self.ask("POST", "/serial?line=" + line), (200, "ok\n"))
        self.sim.wait_until(lambda: self.state()["notice"], "the notice", 30)
        notice = self.state()["notice"]
        self.assertIn("narrow.s1p", notice)
        self.assertIn("1000000 Hz .. 2000000 Hz", notice)
        self.assertEqual(self.ask("POST", "/load?spec=r%3A50"), (200, "ok\n"))
        self.assertEqual(self.state()["notice"], "", "the notice is the load's on the port")


if __name__ == "__main__":
    SIM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
