#!/usr/bin/env python3
"""qorax against qorax-sim: sweeps of known loads to every file format, read back by the
program's own reader; the monitor; Ctrl-C and a lost link in a sweep; a port with nothing
on it; frequencies refused before anything is sent.

Usage: instrument_test.py PATH/TO/qorax-sim PATH/TO/qorax PATH/TO/qorax_sweep_dump [unittest args]

The simulator runs in virtual time as fast as the host can (a script walks it to the
remote-control window), started and watched through the shared client of the simulator;
the test waits for virtual events through its view (its virtual clock and its serial log).
Wall-clock limits only guard against hangs, except the program's own 10 s for a port
with nothing on it.
"""
import cmath
import math
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from qorax_sim_client import (HANG_GUARD_S, POLL_S, QORAX_TIMEOUT, VERSION, Replies, TcpLine,  # noqa: E402
                               walked_to_remote_control)

SIM, QORAX, DUMP = sys.argv[1:4]
POINT = re.compile(r"^-?\d+\.\d{6},-?\d+\.\d{2},-?\d+\.\d{2}$")
# With the ideal front end only ADC noise and the instrument's two decimals of R and X remain.
TOLERANCE = 0.01


def gamma_of(z):
    return (z - 50) / (z + 50)


def series_rlc(r, l, c):
    return lambda hz: gamma_of(complex(r, 2 * math.pi * hz * l - 1 / (2 * math.pi * hz * c)))


def open_line(length, vf):
    # A lossless 50 ohm line with nothing at its end: Γ = exp(-2jβl).
    return lambda hz: cmath.exp(-2j * 2 * math.pi * hz * length / (vf * 299792458.0))


def simulator(load, serial="tcp:0"):
    return walked_to_remote_control(SIM, ["--serial", serial, "--frontend", "ideal", "--load", load])


def points_sent(sim):
    return sum(1 for line in sim.serial_log() if line["from"] == "instrument" and POINT.match(line["text"]))


def qorax(port, *args, reply_timeout=QORAX_TIMEOUT):
    """qorax run to its end, its --timeout after the command; reply_timeout=[]: the default."""
    return subprocess.run([QORAX, "--port", port] + list(args) + reply_timeout, capture_output=True, text=True,
                          timeout=HANG_GUARD_S)


def started(port, *args):
    """qorax started, its output on pipes."""
    return subprocess.Popen([QORAX, "--port", port, *QORAX_TIMEOUT, *args], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def dump(path):
    """partial, then (hz, Γ, uncorrected, sd |Γ|) per reading, as the program reads the file."""
    result = subprocess.run([DUMP, path], capture_output=True, text=True, timeout=HANG_GUARD_S)
    if result.returncode != 0:
        raise AssertionError("%s: %s" % (path, result.stderr))
    lines = result.stdout.split("\n")
    readings = []
    for line in filter(None, lines[1:]):
        hz, re_, im, uncorrected, sd_gamma, _ = line.split()
        readings.append((float(hz), complex(float(re_), float(im)), uncorrected == "1", float(sd_gamma)))
    return lines[0] == "partial 1", readings


class KnownLoads(unittest.TestCase):
    CASES = [
        # load, START, STOP, points, truth; 25 points over 29 MHz need runs of uneven steps
        ("r:150", 1e6, 30e6, 11, lambda hz: gamma_of(150)),
        ("rlc:series,r=20,l=1u,c=129.2p", 13e6, 15e6, 21, series_rlc(20, 1e-6, 129.2e-12)),
        ("tline:len=3,vf=0.66,load=open", 1e6, 30e6, 25, open_line(3, 0.66)),
    ]

    def test_each_format_reads_back_the_load(self):
        for load, start, stop, points, truth in self.CASES:
            with self.subTest(load=load), simulator(load) as sim, tempfile.TemporaryDirectory() as out:
                files = [os.path.join(out, "sweep" + ending) for ending in (".s1p", ".csv", ".json")]
                args = ["sweep", "%g" % start, "%gk" % (stop / 1e3), "-n", str(points)]
                result = qorax(sim.serial_port, *sum((["-o", f] for f in files), args))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, "")
                for path in files:
                    partial, readings = dump(path)
                    self.assertFalse(partial, path)
                    self.assertEqual(len(readings), points, path)
                    for i, (hz, gamma, _, _) in enumerate(readings):
                        self.assertAlmostEqual(hz, start + (stop - start) * i / (points - 1), delta=0.5)
                        self.assertLess(abs(gamma - truth(hz)), TOLERANCE, "%s at %.0f Hz" % (path, hz))
                with open(files[0]) as s1p:
                    text = s1p.read()
                for note in ("! ver: AA-170 201", "! time: ", "! start_hz: %d" % start, "! stop_hz: %d" % stop,
                             "! points: %d" % points, "! program: qorax", "# Hz S RI R 50"):
                    self.assertIn(note, text)

    def test_standard_output_columns_and_uncorrected_readings(self):
        with simulator("r:150") as sim:
            plain = qorax(sim.serial_port, "sweep", "50M", "150M", "-n", "11")
            every = qorax(sim.serial_port, "sweep", "50M", "150M", "-n", "11", "--repeat", "3", "--columns", "all")
        self.assertEqual(plain.returncode, 0, plain.stderr)
        rows = plain.stdout.splitlines()
        self.assertEqual(rows[0], "MHz,R,X")
        self.assertEqual(len(rows), 12)
        for row in rows[1:]:
            mhz, r, x = row.split(",")
            self.assertAlmostEqual(float(r), 150, delta=1)
        self.assertEqual(every.returncode, 0, every.stderr)
        header, *rows = every.stdout.splitlines()
        self.assertEqual(header.split(",")[-1], "Uncorrected")
        for row in rows:
            fields = row.split(",")
            self.assertEqual(len(fields), len(header.split(",")))
            mhz = float(fields[0])
            covered = 0.1 <= mhz <= 55 or 143 <= mhz <= 148
            self.assertEqual(fields[-1], "no" if covered else "yes", row)
            self.assertLess(float(fields[header.split(",").index("Gamma_mag_single_sd")]), 0.01, row)


class SweepOrder(unittest.TestCase):
    def test_sweeps_near_the_top_after_a_wide_one(self):
        # Each setting is checked against the other one still set: a careless order is refused.
        with simulator("r:50") as sim:
            for args in (["100k", "160M", "-n", "2"], ["159M", "160M", "-n", "3"], ["150000001", "160M", "-n", "3"],
                         ["100k", "300k", "-n", "3"]):
                with self.subTest(args=args):
                    result = qorax(sim.serial_port, "sweep", *args)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(len(result.stdout.splitlines()), int(args[-1]) + 1, result.stdout)


class Monitor(unittest.TestCase):
    def test_three_readings_on_the_pseudo_terminal(self):
        with simulator("r:75", "pty") as sim, tempfile.TemporaryDirectory() as out:
            info = qorax(sim.serial_port, "info")
            log = os.path.join(out, "log.csv")
            single = qorax(sim.serial_port, "monitor", "14.2M", "--count", "3", "--interval", "0", "-o", log)
            span = qorax(sim.serial_port, "monitor", "14.2M", "--span", "200k", "-n", "5", "--count", "3",
                         "--interval", "0")
            with open(log) as f:
                logged = f.read().splitlines()
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertIn("instrument: AA-170 201", info.stdout)
        self.assertIn("9600 baud", info.stdout)
        for result in (single, span):
            self.assertEqual(result.returncode, 0, result.stderr)
            lines = result.stdout.splitlines()
            self.assertEqual(len(lines), 3, result.stdout)
            for line in lines:
                reading = re.search(r"Z  14\.200000 MHz  SWR 1\.50  R (\S+)  X (\S+)", line)
                self.assertTrue(reading, line)
                self.assertLess(abs(complex(float(reading[1]), float(reading[2])) - 75), 0.1, line)
        for line in span.stdout.splitlines():
            self.assertIn("lowest SWR 1.50 at 14.", line)
        self.assertEqual(logged[0], "time,MHz,SWR,R,X")
        self.assertEqual(len(logged), 4)


class CutShort(unittest.TestCase):
    # 2.5 kHz steps: one frx, which only off can end early.
    LONG = ["sweep", "1M", "50M", "-n", "19601"]

    def start_long_sweep(self, sim, files):
        process = started(sim.serial_port, *self.LONG, *sum((["-o", f] for f in files), []))
        # The virtual time counts from the sweep's start: qorax starts up in the host's time.
        guard = time.monotonic() + HANG_GUARD_S
        while not any(line["from"] == "host" and line["text"].startswith("frx") for line in sim.serial_log()):
            self.assertIsNone(process.poll(), "qorax ended before its sweep began")
            self.assertLess(time.monotonic(), guard, "qorax never began its sweep")
            time.sleep(POLL_S)
        sim.wait_until(lambda: points_sent(sim) >= 20, "20 points of the sweep", 60)
        return process

    def test_a_signal_keeps_a_partial_file_and_stops_the_instrument(self):
        # Ctrl-C, a kill, and the terminal closed under the sweep.
        for sig, cause in ((signal.SIGINT, "Ctrl-C"), (signal.SIGTERM, "SIGTERM"), (signal.SIGHUP, "SIGHUP")):
            with self.subTest(signal=cause):
                self.check_cut_by(sig, cause)

    def check_cut_by(self, sig, cause):
        with simulator("r:150") as sim, tempfile.TemporaryDirectory() as out:
            files = [os.path.join(out, "cut.s1p"), os.path.join(out, "cut.json")]
            process = self.start_long_sweep(sim, files)
            process.send_signal(sig)
            _, errors = process.communicate(timeout=HANG_GUARD_S)
            self.assertEqual(process.returncode, 128 + sig, errors)
            self.assertIn("stopped by " + cause, errors)
            line = TcpLine(sim.tcp_port)
            try:
                self.assertEqual(Replies(line).command("ver"), VERSION)
            finally:
                line.close()
            log = sim.serial_log()
            off = next(i for i, l in enumerate(log) if l["from"] == "host" and l["text"] == "off")
            after = [l["text"] for l in log[off:] if l["from"] == "instrument"]
            # The point under way, off's OK, then only ver's reply: the sweep had ended.
            self.assertLessEqual(after.index("OK"), 2, after)
            self.assertEqual(after[after.index("OK") + 1:], [VERSION])
            for path in files:
                partial, readings = dump(path)
                self.assertTrue(partial, path)
                self.assertTrue(20 <= len(readings) < 19601, len(readings))
            with open(files[0]) as s1p:
                self.assertIn("! partial: ", s1p.read())

    def test_standard_output_comes_row_by_row(self):
        # Rows read from the pipe while the sweep runs: a signal then still finds it running.
        for extra, columns in (([], 3), (["--columns", "all", "--repeat", "2"], 12)):
            with self.subTest(options=extra), simulator("r:150") as sim:
                process = started(sim.serial_port, *self.LONG, *extra)
                header = process.stdout.readline()
                rows = [process.stdout.readline() for _ in range(5)]
                process.send_signal(signal.SIGINT)
                rest, errors = process.communicate(timeout=HANG_GUARD_S)
                self.assertEqual(process.returncode, 130, errors)
                self.assertEqual(len(header.split(",")), columns, header)
                for i, row in enumerate(rows):
                    self.assertAlmostEqual(float(row.split(",")[0]), 1 + 0.0025 * i, places=6)
                self.assertTrue(rest.splitlines()[-1].startswith("# partial: "), rest[-200:])

    def test_a_closed_pipe_stops_the_sweep(self):
        with simulator("r:150") as sim:
            process = started(sim.serial_port, *self.LONG)
            process.stdout.readline()
            process.stdout.close()
            errors = process.stderr.read()
            process.stderr.close()
            process.wait(timeout=HANG_GUARD_S)
            self.assertEqual(process.returncode, 128 + signal.SIGPIPE, errors)
            self.assertIn("stopped by SIGPIPE", errors)
            self.assertIn("off", [l["text"] for l in sim.serial_log() if l["from"] == "host"])

    def test_lost_link_keeps_what_was_measured(self):
        with simulator("r:150") as sim, tempfile.TemporaryDirectory() as out:
            files = [os.path.join(out, "lost.csv")]
            process = self.start_long_sweep(sim, files)
            sim.stop()
            _, errors = process.communicate(timeout=HANG_GUARD_S)
            self.assertEqual(process.returncode, 3, errors)
            self.assertRegex(errors, r"link lost after \d+ of 19601 readings, the last at \d+\.\d{6} MHz")
            partial, readings = dump(files[0])
            self.assertTrue(partial)
            self.assertGreaterEqual(len(readings), 20)


class NoInstrument(unittest.TestCase):
    def silent_port(self, reply_timeout):
        """qorax info on a port nobody answers: the result and the seconds it took."""
        master, slave = os.openpty()
        name = os.ttyname(slave)
        try:
            began = time.monotonic()
            result = qorax(name, "info", reply_timeout=reply_timeout)
            took = time.monotonic() - began
        finally:
            os.close(master)
            os.close(slave)
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertIn(name, result.stderr)
        self.assertIn("remote-control window", result.stderr)
        return result, took

    def test_a_silent_port_gives_status_3_within_15_s(self):
        result, took = self.silent_port([])
        self.assertLess(took, 15)
        self.assertIn("no answer within 10 s", result.stderr)

    def test_a_longer_timeout_knocks_as_long(self):
        result, took = self.silent_port(["--timeout", "12"])
        self.assertGreaterEqual(took, 12)
        self.assertIn("no answer within 12 s", result.stderr)

    def test_frequencies_refused_before_anything_is_sent(self):
        master, slave = os.openpty()
        try:
            for args in (["50k", "1M"], ["1M", "161M"], ["2M", "1M"], ["1M", "2M", "-o", "x.txt"], ["1X", "2M"]):
                with self.subTest(args=args):
                    result = qorax(os.ttyname(slave), "sweep", *args, reply_timeout=[])
                    self.assertEqual(result.returncode, 2, result.stderr)
            os.set_blocking(master, False)
            with self.assertRaises(BlockingIOError):
                os.read(master, 100)
        finally:
            os.close(master)
            os.close(slave)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:])
