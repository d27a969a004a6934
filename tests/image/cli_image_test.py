#!/usr/bin/env python3
"""qorax-sim --image as a process: the chip's image reaches remote control, measures the
load over the serial link and reports its stack and heap at the end, and the calibration
example's hardware calibration, with the example's own waits, stores the ADC-path table.

Usage: cli_image_test.py PATH/TO/qorax-sim PATH/TO/qorax.elf PATH/TO/faults.elf
"""
import os
import re
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, "..", "sim"), os.path.join(HERE, "..", "support")]
from calibration_test import check_path_table  # noqa: E402
from qorax_sim_client import ROUTE_TO_REMOTE_CONTROL, Failure, run  # noqa: E402

EXAMPLE = os.path.join(HERE, "..", "..", "sim", "examples", "calibrate.txt")
SIM = None
IMAGE = None
FAULTY = None  # a test program of the core whose first act is a read nothing answers


def hardware_calibration_part():
    """The example's steps up to its OSL calibration: the whole example, seven minutes of the
    chip's time, takes some 90 s of the host's, too long a run for the suite."""
    with open(EXAMPLE) as f:
        steps = f.read()
    end = steps.find("# Open-short-load calibration")
    if end < 0:
        raise AssertionError(EXAMPLE + " has no OSL calibration heading to end the hardware part at")
    return steps[:end]


class ImageRun(unittest.TestCase):
    def test_remote_control_measures_the_load_and_the_marks_are_printed(self):
        self.assertTrue(os.path.isfile(IMAGE), IMAGE + " is missing: build the stm32 preset first")
        with tempfile.TemporaryDirectory() as tmp:
            script = os.path.join(tmp, "to_remote.txt")
            with open(script, "w") as f, open(ROUTE_TO_REMOTE_CONTROL) as route:
                f.write(route.read())
                f.write('send ver\nexpect "AA-170 201" 3000\n')
                f.write("send fq14000000\nexpect OK 3000\nsend sw0\nexpect OK 3000\n")
                f.write('send frx1\nexpect "14.000000,75.0" 10000\nexpect OK 10000\n')
            result = run(SIM, "--image", IMAGE, "--touch-cal", "auto", "--load", "r:75", "--frontend", "ideal",
                         "--script", script)
        self.assertEqual(result.returncode, 0, result.stderr)
        marks = re.search(r"image: stack high-water (\d+) of 4096 bytes, heap high-water (\d+) of 16384 bytes",
                          result.stdout)
        self.assertIsNotNone(marks, result.stdout)
        self.assertGreater(int(marks.group(1)), 0)
        self.assertLess(int(marks.group(1)), 3072)
        self.assertRegex(result.stdout, r"image: \d+ instructions in \d+\.\d+ s of virtual time")

    def test_the_calibration_example_waits_out_the_chips_hardware_calibration(self):
        with tempfile.TemporaryDirectory() as tmp:
            script = os.path.join(tmp, "hw.txt")
            with open(script, "w") as f:
                f.write(hardware_calibration_part())
            state = os.path.join(tmp, "state")
            result = run(SIM, "--image", IMAGE, "--touch-cal", "auto", "--state", state, "--script", script)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(os.path.join(state, "flash-storage.bin"), "rb") as f:
                flash = f.read()
        try:
            check_path_table(flash)
        except Failure as failure:
            self.fail(str(failure))

    def test_a_fault_of_the_image_ends_the_run_with_status_1_naming_pc_and_lr(self):
        result = run(SIM, "--image", FAULTY, "--serial", "none", "--duration", "1")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertRegex(result.stderr, r"a read of 0x40001000 that nothing answers; PC 0x[0-9A-F]{8} "
                                        r"\(read_nowhere\+0x[0-9A-F]+\), LR 0x[0-9A-F]{8}")


if __name__ == "__main__":
    FAULTY = os.path.abspath(sys.argv.pop(3))
    IMAGE = os.path.abspath(sys.argv.pop(2))
    SIM = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
