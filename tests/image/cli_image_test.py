#!/usr/bin/env python3
"""qorax-sim --image as a process: the chip's image reaches remote control, measures the
load over the serial link and reports its stack and heap at the end.

Usage: cli_image_test.py PATH/TO/qorax-sim PATH/TO/qorax.elf PATH/TO/faults.elf
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

SIM = None
IMAGE = None
FAULTY = None  # a test program of the core whose first act is a read nothing answers

# The chip measures between its looks at the panel: a finger stays until it is seen.
TO_REMOTE_CONTROL = """wait 2000
tap 60 225
wait 3000
hold 60 225 1500
wait 500
hold 60 225 1500
wait 500
hold 60 225 1500
wait 1500
"""


class ImageRun(unittest.TestCase):
    def test_remote_control_measures_the_load_and_the_marks_are_printed(self):
        self.assertTrue(os.path.isfile(IMAGE), IMAGE + " is missing: build the stm32 preset first")
        with tempfile.TemporaryDirectory() as tmp:
            script = os.path.join(tmp, "to_remote.txt")
            with open(script, "w") as f:
                f.write(TO_REMOTE_CONTROL)
                f.write('send ver\nexpect "AA-170 201" 3000\n')
                f.write("send fq14000000\nexpect OK 3000\nsend sw0\nexpect OK 3000\n")
                f.write('send frx1\nexpect "14.000000,75.0" 10000\nexpect OK 10000\n')
            result = subprocess.run([SIM, "--image", IMAGE, "--touch-cal", "auto", "--load", "r:75",
                                     "--frontend", "ideal", "--script", script],
                                    capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        marks = re.search(r"image: stack high-water (\d+) of 4096 bytes, heap high-water (\d+) of 16384 bytes",
                          result.stdout)
        self.assertIsNotNone(marks, result.stdout)
        self.assertGreater(int(marks.group(1)), 0)
        self.assertLess(int(marks.group(1)), 3072)
        self.assertRegex(result.stdout, r"image: \d+ instructions in \d+\.\d+ s of virtual time")

    def test_a_fault_of_the_image_ends_the_run_with_status_1_naming_pc_and_lr(self):
        result = subprocess.run([SIM, "--image", FAULTY, "--serial", "none", "--duration", "1"],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertRegex(result.stderr, r"a read of 0x40001000 that nothing answers; PC 0x[0-9A-F]{8} "
                                        r"\(read_nowhere\+0x[0-9A-F]+\), LR 0x[0-9A-F]{8}")


if __name__ == "__main__":
    FAULTY = os.path.abspath(sys.argv.pop(3))
    IMAGE = os.path.abspath(sys.argv.pop(2))
    SIM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
