#!/usr/bin/env python3
"""qorax-sim --image as a process: the chip's image reaches remote control, measures the
load over the serial link and reports its stack and heap at the end, and the calibration
example's hardware calibration, with the example's own waits, stores the ADC-path table.

Usage: cli_image_test.py PATH/TO/qorax-sim PATH/TO/qorax.elf PATH/TO/faults.elf
"""
import os
import re
import resource
import struct
import subprocess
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


def program_headers(elf):
    phoff, = struct.unpack_from("<I", elf, 0x1C)
    phentsize, phnum = struct.unpack_from("<HH", elf, 0x2A)
    return [phoff + i * phentsize for i in range(phnum)]


def symbol_table_header(elf):
    shoff, = struct.unpack_from("<I", elf, 0x20)
    shentsize, shnum = struct.unpack_from("<HH", elf, 0x2E)
    for at in (shoff + i * shentsize for i in range(shnum)):
        if struct.unpack_from("<I", elf, at + 4)[0] == 2:  # SHT_SYMTAB
            return at
    raise AssertionError("the program has no symbol table")


def first_load(elf):
    return next(at for at in program_headers(elf) if struct.unpack_from("<I", elf, at)[0] == 1)  # PT_LOAD


def segment_outside_flash(elf):
    struct.pack_into("<II", elf, first_load(elf) + 8, 0x30000000, 0x30000000)  # p_vaddr, p_paddr


def segment_of_4_gb(elf):
    struct.pack_into("<I", elf, first_load(elf) + 16, 0xFFFFFF00)  # p_filesz


def symbol_entries_of_0_bytes(elf):
    struct.pack_into("<I", elf, symbol_table_header(elf) + 36, 0)  # sh_entsize


def no_loadable_segment(elf):
    for at in program_headers(elf):
        if struct.unpack_from("<I", elf, at)[0] == 1:
            struct.pack_into("<I", elf, at, 4)  # PT_NOTE


def limit_memory():
    # Far below what the 4 GB segment would take, well above what a run needs.
    resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))


def sanitized(program):
    """AddressSanitizer reserves terabytes of address space for its shadow, so a build with
    it cannot run under the limit; the plain build's run checks the bound."""
    with open(program, "rb") as f:
        return b"__asan_init" in f.read()


class BadImage(unittest.TestCase):
    def test_each_bad_file_gets_one_message_and_status_2(self):
        cases = [(segment_outside_flash, "a segment at 0x30000000 lies outside the program flash"),
                 (segment_of_4_gb, "a segment of 4294967040 bytes at file offset"),
                 (symbol_entries_of_0_bytes, "its symbol table's entries are 0 bytes, not 16"),
                 (no_loadable_segment, "has no loadable segment")]
        with open(FAULTY, "rb") as f:
            good = f.read()
        for patch, message in cases:
            with self.subTest(patch.__name__), tempfile.TemporaryDirectory() as tmp:
                elf = bytearray(good)
                patch(elf)
                path = os.path.join(tmp, patch.__name__ + ".elf")
                with open(path, "wb") as f:
                    f.write(elf)
                result = subprocess.run([SIM, "--image", path, "--serial", "none", "--duration", "0.01"],
                                        capture_output=True, text=True, timeout=60,
                                        preexec_fn=None if sanitized(SIM) else limit_memory)
                self.assertEqual(result.returncode, 2, result.stderr)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(path + ": " + message, lines[0])


class ImageRun(unittest.TestCase):
    def test_remote_control_measures_the_load_and_the_marks_are_printed(self):
        self.assertTrue(os.path.isfile(IMAGE), IMAGE + " is missing: build the stm32 preset first")
        with tempfile.TemporaryDirectory() as tmp:
            script = os.path.join(tmp, "to_remote.txt")
            with open(script, "w") as f, open(ROUTE_TO_REMOTE_CONTROL) as route:
                f.write(route.read())
                f.write('send ver\nexpect "AA-170 201" 3000\n')
                f.write("send fq14000000\nexpect OK 3000\nsend sw0\nexpect OK 3000\n")
                # Half an ohm off a whole one: the reading's last digits move with the noise
                # that the captures' instants pick up.
                f.write('send frx1\nexpect "14.000000,75." 10000\nexpect OK 10000\n')
            profile = os.path.join(tmp, "profile.txt")
            result = run(SIM, "--image", IMAGE, "--touch-cal", "auto", "--load", "r:75.5", "--frontend", "ideal",
                         "--script", script, "--profile", profile)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(profile) as f:
                self.check_profile(f.read())
        marks = re.search(r"image: stack high-water (\d+) of 4096 bytes, heap high-water (\d+) of 16384 bytes",
                          result.stdout)
        self.assertIsNotNone(marks, result.stdout)
        self.assertGreater(int(marks.group(1)), 0)
        self.assertLess(int(marks.group(1)), 3072)
        self.assertRegex(result.stdout, r"image: \d+ instructions in \d+\.\d+ s of virtual time")

    def check_profile(self, text):
        lines = [re.fullmatch(r"(\d+) (\d+)\.(\d\d) (.+)", line) for line in text.splitlines()]
        self.assertTrue(lines and all(lines), text[:2000])
        cycles = [int(m.group(1)) for m in lines]
        names = [m.group(4) for m in lines]
        self.assertEqual(cycles, sorted(cycles, reverse=True))
        self.assertEqual(sum(int(m.group(2)) * 100 + int(m.group(3)) for m in lines), 10000, "shares add up to 100")
        self.assertEqual(len(names), len(set(names)), "one line per function")
        self.assertIn("Goertzel(COMPLEX*, COMPLEX*)", names)
        self.assertIn("Sleep(unsigned long)", names)

    def test_the_window_walk_waits_for_the_chips_own_time(self):
        with tempfile.TemporaryDirectory() as tmp:
            script = os.path.join(tmp, "answered.txt")
            with open(script, "w") as f:
                f.write('send ver\nexpect "AA-170 201\\r" 1000\n')
            result = run(SIM, "--image", IMAGE, "--touch-cal", "auto", "--window", "remote-control",
                         "--script", script)
            self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_profile_needs_the_image_and_a_file_it_can_write(self):
        for args, message in [(["--profile", "p.txt"], "--profile needs --image"),
                              (["--image", IMAGE, "--profile", "/nonexistent/p.txt"], "cannot be written")]:
            result = subprocess.run([SIM, "--serial", "none", "--duration", "0.01"] + args,
                                    capture_output=True, text=True, timeout=60)
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn(message, result.stderr)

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
