#!/usr/bin/env python3
"""qorax's file commands on sweeps that qorax itself measured on qorax-sim.

Usage: sim_files_test.py PATH/TO/qorax-sim PATH/TO/qorax [unittest args]

Each known load goes on the simulator's ideal front end, walked to the remote-control
window through the shared client of the simulator; `qorax sweep` writes it to a Touchstone
file, and `qorax report`, `qorax tdr` and `qorax plot` are checked on those files against
the values worked out from the load.
"""
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from qorax_sim_client import HANG_GUARD_S, QORAX_TIMEOUT, walked_to_remote_control  # noqa: E402

SIM, QORAX = sys.argv[1:3]
R, L, C = 50.0, 10e-6, 12.7e-12
LINE_METRES, LINE_VF = 12.0, 0.66


def qorax(*arguments):
    return subprocess.run([QORAX, *arguments], capture_output=True, text=True, timeout=HANG_GUARD_S)


class SweptFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.rlc = cls.swept("rlc:series,r=%g,l=%g,c=%g" % (R, L, C), "13.5M", "14.7M", 101, "rlc.s1p")
        # 500 kHz steps: distances up to 198 m, a resolution of 1.98 m.
        cls.line = cls.swept("tline:len=%g,vf=%g,load=open" % (LINE_METRES, LINE_VF), "1M", "51M", 101, "line.s1p")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    @classmethod
    def swept(cls, load, start, stop, points, name):
        path = os.path.join(cls.folder.name, name)
        with walked_to_remote_control(SIM, ["--serial", "tcp:0", "--frontend", "ideal", "--load", load]) as sim:
            run = qorax("--port", sim.serial_port, *QORAX_TIMEOUT, "sweep", start, stop, "-n", str(points), "-o", path)
        if run.returncode != 0:
            raise AssertionError("sweep of %s: status %d: %s" % (load, run.returncode, run.stderr))
        return path

    def json_of(self, *arguments):
        run = qorax(*arguments, "--json")
        self.assertEqual(run.returncode, 0, run.stderr)
        return json.loads(run.stdout)

    def test_rlc_resonance_and_bandwidth(self):
        resonance = 1 / (2 * math.pi * math.sqrt(L * C))
        # SWR 2 on 50 ohm where X = +-50/sqrt(2) ohm; for a series RLC those lie X/L apart
        # in angular frequency.
        bandwidth = 50 / math.sqrt(2) / L / (2 * math.pi)
        entry, = self.json_of("report", self.rlc)["bands"]
        self.assertEqual(len(entry["resonances_hz"]), 1, entry)
        self.assertAlmostEqual(entry["resonances_hz"][0], resonance, delta=resonance * 0.01)
        self.assertAlmostEqual(entry["min_swr_hz"], resonance, delta=resonance * 0.01)
        self.assertAlmostEqual(entry["bw_swr2_hz"], bandwidth, delta=bandwidth * 0.01)
        self.assertLess(entry["min_swr"], 1.01)

    def test_max_swr_statuses(self):
        for name, limit, status in (("rlc", "1.1", 0), ("rlc", "1.5", 0), ("line", "1.5", 1), ("line", "50", 1)):
            with self.subTest(file=name, max_swr=limit):
                run = qorax("report", getattr(self, name), "--max-swr", limit)
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)

    def test_open_line_at_its_length(self):
        result = self.json_of("tdr", self.line, "--vf", str(LINE_VF))
        # The span's own limit, widened by the window up to some twice that.
        bare = 299792458.0 * LINE_VF / (2 * 50e6)
        self.assertTrue(bare <= result["resolution_m"] <= 2.5 * bare, result)
        end = max(result["peaks"], key=lambda peak: peak["gamma"])
        self.assertAlmostEqual(end["distance_m"], LINE_METRES, delta=result["resolution_m"])
        # A lossless line's open end reflects all.
        self.assertGreater(end["gamma"], 0.9)

    def test_plots_of_both_sweeps(self):
        for kind, ending, magic in (("swr", ".png", b"\x89PNG"), ("smith", ".svg", b"<?xml"), ("rx", ".pdf", b"%PDF")):
            with self.subTest(kind=kind):
                picture = os.path.join(self.folder.name, kind + ending)
                run = qorax("plot", self.rlc, self.line, "--kind", kind, "-o", picture)
                self.assertEqual(run.returncode, 0, run.stderr)
                with open(picture, "rb") as f:
                    self.assertTrue(f.read().startswith(magic), picture)
        tdr_plot = os.path.join(self.folder.name, "tdr.svg")
        run = qorax("tdr", self.line, "--vf", str(LINE_VF), "-o", tdr_plot)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(tdr_plot, "rb") as f:
            self.assertTrue(f.read().startswith(b"<?xml"), tdr_plot)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
