#!/usr/bin/env python3
"""qorax against instruments that misbehave on a TCP link: bytes that are no UTF-8 or that
move a terminal, a refused line of 40 KB, a line without end, a link lost before the first
point, a reply slower than the default time-out; and files that cannot be written or whose names are no UTF-8. Whatever comes in, the
program ends with the status of a bad file or a lost link, keeps every file it can, and
writes what came from outside escaped.

Usage: bad_instrument_test.py PATH/TO/qorax PATH/TO/qorax_sweep_dump [unittest args]
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

QORAX, DUMP = sys.argv[1:3]
HANG_GUARD_S = 120
# "sweep 1M 2M -n 3": one frx2 around 1.5 MHz.
SWEEP = ["sweep", "1M", "2M", "-n", "3"]
POINTS = [b"1.000000,50.00,0.00\r", b"1.500000,50.00,0.00\r", b"2.000000,50.00,0.00\r"]


class FakeInstrument:
    """Answers qorax's lines on 127.0.0.1 as an AA-170 would, but for what `replies` says:
    a dict from a line to the bytes sent instead (None: the link is dropped); `delays`, from
    a line to the seconds its reply waits."""

    def __init__(self, replies=None, version=b"AA-170 201", delays=None):
        self.replies = replies or {}
        self.version = version
        self.delays = delays or {}
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = "tcp:127.0.0.1:%d" % self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def answer(self, line):
        if line in self.replies:
            return self.replies[line]
        if line == b"":
            return b"ERROR\r"
        if line == b"ver":
            return self.version + b"\r"
        if line.startswith(b"frx"):
            return b"".join(POINTS) + b"OK\r"
        return b"OK\r"

    def serve(self):
        connection, _ = self.listener.accept()
        with connection:
            pending = b""
            while chunk := connection.recv(4096):
                pending += chunk
                while b"\r" in pending:
                    line, pending = pending.split(b"\r", 1)
                    reply = self.answer(line)
                    if reply is None:
                        return
                    time.sleep(self.delays.get(line, 0))
                    connection.sendall(reply)

    def close(self):
        self.listener.close()


def qorax(*args, port=None):
    command = [QORAX] + (["--port", port] if port else []) + list(args)
    return subprocess.run(command, capture_output=True, timeout=HANG_GUARD_S)


def dump(path):
    result = subprocess.run([DUMP, path], capture_output=True, text=True, timeout=HANG_GUARD_S)
    if result.returncode != 0:
        raise AssertionError("%s: %s" % (path, result.stderr))
    return result.stdout


class BadInstruments(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def files(self, *names):
        return [os.path.join(self.tmp.name, name) for name in names]

    def sweep(self, instrument, files):
        self.addCleanup(instrument.close)
        return qorax(*SWEEP, *sum((["-o", f] for f in files), []), port=instrument.port)

    def assert_escaped(self, text):
        """No byte that moves a terminal or is no UTF-8."""
        text.decode("utf-8")
        self.assertFalse(any(b < 32 and b not in b"\n" or b == 127 for b in text), text)

    def test_a_version_that_is_no_utf8_or_moves_the_terminal_is_kept_escaped(self):
        for version, shown in [(b"AA-170 \xb0", "AA-170 \\xB0"), (b"AA\x1b[2J\x00-170", "AA\\x1B[2J\\x00-170")]:
            with self.subTest(version=version):
                files = self.files("v.json", "v.s1p", "v.csv")
                result = self.sweep(FakeInstrument(version=version), files)
                self.assertEqual(result.returncode, 0, result.stderr)
                for path in files:
                    dump(path)
                    with open(path, "rb") as f:
                        text = f.read()
                    self.assert_escaped(text)
                with open(files[0]) as f:
                    self.assertEqual(json.load(f)["notes"]["ver"], shown)
                with open(files[1]) as f:
                    self.assertIn("! ver: " + shown + "\n", f.read())

    def test_a_refused_line_is_escaped_and_cut_in_the_notes_and_on_standard_error(self):
        long_line = b"x" * 40000
        for line, shown in [(b"\xb0\x1b]0;pwned\x07\x00", "\\xB0\\x1B]0;pwned\\x07\\x00"),
                            (long_line, "x" * 200 + "... (40000 bytes in all)")]:
            with self.subTest(line=line[:20]):
                files = self.files("r.json", "r.s1p", "r.csv")
                bad = POINTS[0] + line + b"\r"
                result = self.sweep(FakeInstrument({b"frx2": bad, b"off": b"OK\r"}), files)
                self.assertEqual(result.returncode, 3, result.stderr)
                self.assert_escaped(result.stderr)
                self.assertIn(shown.encode(), result.stderr)
                self.assertLess(len(result.stderr), 2000)
                for path in files:
                    self.assertTrue(dump(path).startswith("partial 1"), path)
                    with open(path, "rb") as f:
                        text = f.read()
                    self.assert_escaped(text)
                    self.assertLess(len(text), 4000, path)
                with open(files[0]) as f:
                    self.assertIn(shown, json.load(f)["notes"]["stopped"])

    def test_an_endless_line_is_a_lost_link(self):
        files = self.files("endless.csv")
        result = self.sweep(FakeInstrument({b"frx2": POINTS[0] + b"\xb0" * (1 << 20)}), files)
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertIn(b"more than 65536 bytes without a line end", result.stderr)
        self.assertTrue(dump(files[0]).startswith("partial 1"))

    def test_a_link_lost_before_the_first_point_writes_no_file_and_says_so(self):
        files = self.files("none.json", "none.s1p", "none.csv")
        result = self.sweep(FakeInstrument({b"frx2": None}), files)
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertIn(b"nothing was measured, so no file was written", result.stderr)
        self.assertEqual([f for f in files if os.path.exists(f)], [])

    def test_timeout_lengthens_the_wait_for_a_reply(self):
        # The points come 4 s after frx: past the default 3 s, well within 10 s.
        for command, status in ((SWEEP, 3), (["--timeout", "10"] + SWEEP, 0), (SWEEP + ["--timeout", "10"], 0)):
            with self.subTest(command=command):
                instrument = FakeInstrument(delays={b"frx2": 4})
                self.addCleanup(instrument.close)
                result = qorax(*command, port=instrument.port)
                self.assertEqual(result.returncode, status, result.stderr)
                if status:
                    self.assertIn(b"the instrument stopped answering", result.stderr)
                else:
                    self.assertEqual(len(result.stdout.splitlines()), 1 + len(POINTS), result.stdout)

    def test_a_file_that_cannot_be_written_costs_only_itself(self):
        good = self.files("good.s1p", "good.json")
        bad = os.path.join(self.tmp.name, "missing", "bad.csv")
        result = self.sweep(FakeInstrument(), [good[0], bad, good[1]])
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn(bad.encode() + b": cannot be written", result.stderr)
        for path in good:
            self.assertTrue(dump(path).startswith("partial 0"), path)

    def test_a_report_of_a_file_whose_name_is_no_utf8_is_written_escaped(self):
        files = self.files("s.s1p")
        self.assertEqual(self.sweep(FakeInstrument(), files).returncode, 0)
        named = os.path.join(self.tmp.name.encode(), b"\xb0\x1b[2J.s1p")
        os.rename(files[0], named)
        for args in (["report", "--json"], ["report"], ["plot", "-o", os.path.join(self.tmp.name, "p.png")]):
            with self.subTest(args=args):
                result = qorax(*args, named)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assert_escaped(result.stdout)
                if "--json" in args:
                    self.assertTrue(json.loads(result.stdout)["bands"][0]["file"].endswith("\\xB0\\x1B[2J.s1p"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
