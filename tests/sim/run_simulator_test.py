#!/usr/bin/env python3
"""run-simulator.sh: its defaults, and arguments that replace only the options they name.

Usage: run_simulator_test.py PATH/TO/run-simulator.sh
"""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from qorax_sim_client import HANG_GUARD_S, POLL_S, VERSION  # noqa: E402

SCRIPT = None


class Defaults(unittest.TestCase):
    def start(self, state, *args):
        # --view http:0 keeps the run off a port a person may be using.
        env = dict(os.environ, QORAX_STATE=state)
        result = subprocess.run([SCRIPT, "--duration", "0.2", "--view", "http:0", *args], env=env,
                                capture_output=True, text=True, timeout=HANG_GUARD_S)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_arguments_replace_only_what_they_name(self):
        with tempfile.TemporaryDirectory() as tmp:
            state, other = os.path.join(tmp, "state"), os.path.join(tmp, "other")
            cases = [
                ([], "pty", state),
                (["--load", "r:75"], "pty", state),
                (["--serial=tcp:0"], "tcp", None),
                (["--state", other], "pty", other),
            ]
            for args, serial, link_folder in cases:
                with self.subTest(args=args):
                    out = self.start(state, *args)
                    self.assertRegex(out, r"(?m)^view: http://127\.0\.0\.1:\d+/$", "the view stays")
                    if serial == "pty":
                        self.assertRegex(out, r"(?m)^serial: /dev/pts/\d+$")
                    else:
                        self.assertRegex(out, r"(?m)^serial: tcp 127\.0\.0\.1:\d+$")
                    link = re.search(r"(?m)^serial link: (.*)$", out)
                    if link_folder:
                        self.assertEqual(link.group(1), os.path.join(link_folder, "ttyQORAX"))
                        self.assertFalse(os.path.lexists(link.group(1)), "removed at the end")
                        self.assertTrue(os.path.exists(os.path.join(link_folder, "flash-storage.bin")),
                                        "the state kept there, with the touch calibration")
                    else:
                        self.assertIsNone(link, out)

    def test_the_window_option_walks_to_remote_control(self):
        with tempfile.TemporaryDirectory() as tmp:
            script = os.path.join(tmp, "answered.txt")
            with open(script, "w") as f:
                f.write('send ver\nexpect "AA-170 201\\r" 1000\n')
            result = subprocess.run([SCRIPT, "--view", "http:0", "--window", "remote-control", "--script", script],
                                    env=dict(os.environ, QORAX_STATE=os.path.join(tmp, "state")),
                                    capture_output=True, text=True, timeout=HANG_GUARD_S)
            self.assertEqual(result.returncode, 0, result.stderr)

    def test_the_panel_option_starts_the_panel_against_the_simulator(self):
        with tempfile.TemporaryDirectory() as tmp:
            env = dict(os.environ, QORAX_STATE=os.path.join(tmp, "state"), QORAX_PANEL="127.0.0.1:0")
            run = subprocess.Popen([SCRIPT, "--panel", "--view", "http:0"], env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, start_new_session=True)
            try:
                announced = {}
                while not {"panel", "view"} <= announced.keys():
                    line = run.stdout.readline()
                    if not line:
                        self.fail("both addresses printed: %s" % run.stderr.read())
                    key, _, value = line.rstrip("\n").partition(": ")
                    announced[key] = value
                self.assertRegex(announced["panel"], r"^http://127\.0\.0\.1:\d+/$")
                self.assertEqual(announced["serial link"], os.path.join(tmp, "state", "ttyQORAX"))
                # The panel knocks on the wall clock until the walked window answers: a hang
                # guard only.
                guard = time.monotonic() + HANG_GUARD_S
                while True:
                    with urllib.request.urlopen(announced["panel"] + "api/instrument", timeout=HANG_GUARD_S) as answer:
                        instrument = json.load(answer)
                    if instrument["answering"] or time.monotonic() > guard:
                        break
                    time.sleep(POLL_S)
                self.assertEqual(instrument["version"], VERSION)
                self.assertEqual(instrument["port"], announced["serial link"])
            finally:
                os.killpg(run.pid, signal.SIGINT)
                run.communicate(timeout=HANG_GUARD_S)
            self.assertEqual(run.returncode, 0, "one Ctrl-C ends both")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    SCRIPT = sys.argv.pop(1)
    unittest.main()
