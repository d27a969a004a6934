#!/usr/bin/env python3
"""The calibration example against loads of known reflection, read over the serial link.

Usage: calibration_test.py PATH/TO/qorax-sim [--show | --survey]

Runs the simulator headless with the typical front end twice: once from power-on straight
to remote control, once through sim/examples/calibrate.txt. Each run then puts loads of
known reflection on the port (script steps `load`) and sweeps them over the serial link
on TCP, as a PC program would. Calibrated, every reading must be within TOLERANCE of the
truth in |reflection| up to 0.999, in both calibrated bands, and the hardware calibration
must have measured the jumper's path; uncalibrated, the same loads must be off by more.
--show prints the readings. --survey checks nothing: it reads the same kinds of load (and a
near-open of 0.9999) at many more frequencies, outside the calibrated bands too, and
prints how far off they are in each part of the range.
"""
import cmath
import math
import os
import re
import socket
import statistics
import struct
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from qorax_sim_client import HANG_GUARD_S, ROUTE_TO_REMOTE_CONTROL, Failure, Simulator  # noqa: E402

EXAMPLE = os.path.join(HERE, "..", "..", "sim", "examples", "calibrate.txt")

TOLERANCE = 0.002
# Both calibrated bands, low and high ends among them; each sweep also meets the points
# half-way between two calibration frequencies.
CENTRES_HZ = (1850000, 14200000, 54500000, 143500000, 147500000)
SPAN_HZ, INTERVALS = 100000, 2
MAGNITUDES = (0.5, 0.9, 0.99, 0.999)
ANGLES_DEG = (0, 90, 180, -90, 135)
POINT = re.compile(r"^(\d+\.\d{6}),(-?\d+\.\d{2}),(-?\d+\.\d{2})$")


def rounded(value):
    """The value as the load description carries it."""
    return float("%.9g" % value)


class Load:
    """A series R-L or R-C load whose reflection at `centre` is `gamma` against 50 ohm."""

    def __init__(self, gamma, centre):
        z = 50 * (1 + gamma) / (1 - gamma)
        w = 2 * math.pi * centre
        self.ohms = rounded(max(z.real, 0.0))
        self.henry = rounded(z.imag / w) if z.imag > 1e-9 else None
        self.farad = rounded(-1 / (w * z.imag)) if z.imag < -1e-9 else None
        self.spec = "rlc:series,r=%.9g" % self.ohms
        if self.henry:
            self.spec += ",l=%.9g" % self.henry
        if self.farad:
            self.spec += ",c=%.9g" % self.farad

    def gamma(self, hz):
        w = 2 * math.pi * hz
        z = complex(self.ohms, w * self.henry if self.henry else 0.0)
        if self.farad:
            z += 1 / (1j * w * self.farad)
        return (z - 50) / (z + 50)


def probes(centres=CENTRES_HZ, magnitudes=MAGNITUDES):
    for centre in centres:
        yield centre, Load(0j, centre)
        for magnitude in magnitudes:
            for angle in ANGLES_DEG:
                yield centre, Load(cmath.rect(magnitude, math.radians(angle)), centre)


def probe_steps(loads):
    steps = ["send sw%d" % SPAN_HZ, "expect OK"]
    for centre, load in loads:
        steps += ["load %s" % load.spec, "send fq%d" % centre, "expect OK",
                  "send frx%d" % INTERVALS, "expect \"\\rOK\\r\" 20000"]
    return "\n".join(steps) + "\n"


def run(sim, route, loads):
    """Runs `route` and then the probes; returns [(load, hz, reading)] in probe order and
    the flash storage the run left."""
    with tempfile.TemporaryDirectory() as tmp:
        script = os.path.join(tmp, "run.txt")
        with open(route) as f:
            text = f.read()
        with open(script, "w") as f:
            f.write(text + "\n" + probe_steps(loads))
        # Held until the link is heard, however late this process gets to it.
        process = Simulator(sim, ["--script", script, "--touch-cal", "auto", "--frontend", "typical", "--hold",
                                  "--view", "http:0", "--serial", "tcp:0", "--state", os.path.join(tmp, "state")],
                            announced=2)
        received = bytearray()
        try:
            address = re.fullmatch(r"tcp 127\.0\.0\.1:(\d+)", process.announced["serial"])
            if not address:
                raise Failure("no TCP serial line announced")
            with socket.create_connection(("127.0.0.1", int(address.group(1))), timeout=HANG_GUARD_S) as link:
                # A client is heard from its first bytes; the instrument drops this line
                # long before its remote-control window opens.
                link.sendall(b"\r")
                process.wait_virtual(0.01)  # the line polled, the client heard from now on
                process.go()
                while True:
                    data = link.recv(65536)
                    if not data:
                        break
                    received += data
        finally:
            # The script's end ends the run.
            _, process.errors = process.process.communicate(timeout=HANG_GUARD_S)
        if process.process.returncode != 0:
            raise Failure("qorax-sim exited with %d: %s" % (process.process.returncode, process.errors))
        with open(os.path.join(tmp, "state", "flash-storage.bin"), "rb") as f:
            flash = f.read()
    readings = [POINT.match(line) for line in received.decode("ascii").split("\r")]
    readings = [m for m in readings if m]
    expected = [(load, centre - SPAN_HZ // 2 + i * SPAN_HZ // INTERVALS)
                for centre, load in loads for i in range(INTERVALS + 1)]
    if len(readings) != len(expected):
        raise Failure("%d readings, not %d" % (len(readings), len(expected)))
    results = []
    for (load, hz), m in zip(expected, readings):
        if abs(float(m.group(1)) * 1e6 - hz) > 1:
            raise Failure("a reading at %s MHz where %d Hz was due" % (m.group(1), hz))
        z = complex(float(m.group(2)), float(m.group(3)))
        results.append((load, hz, z))
    return results, flash


def grid():
    """The calibration frequencies, in the order of their entries."""
    return [100000 * k for k in range(1, 551)] + [143000000 + 100000 * k for k in range(51)]


def check_path_table(flash):
    """With the jumper set both paths see one signal, so the hardware calibration must store
    the typical board's Q path mismatch: gain 10^((0.4 - 0.006 x)/20) at x MHz, phase
    2 degrees plus 0.05 ns of delay. Measured through the antenna instead, it is far off."""
    for idx, hz in enumerate(grid()):
        mag0, phase0 = struct.unpack_from("<ff", flash, 8 * idx)
        gain = 10 ** ((0.4 - 0.006 * hz / 1e6) / 20)
        delta = math.radians(2) + 2 * math.pi * hz * 0.05e-9
        # Written so that an erased entry, NaN, fails too.
        if not (abs(mag0 * gain - 1) <= 0.002 and abs(phase0 - delta) <= 0.002):
            raise Failure("ADC-path entry %d (%d Hz): %g, %g rad, not %g, %g rad" % (
                idx, hz, mag0, phase0, 1 / gain, delta))


def errors(results):
    return [(abs((z - 50) / (z + 50) - load.gamma(hz)), load, hz, z) for load, hz, z in results]


def band(hz):
    return "low" if hz < 100e6 else "high"


def main(sim, show):
    loads = list(probes())
    before = errors(run(sim, ROUTE_TO_REMOTE_CONTROL, loads)[0])
    results, flash = run(sim, EXAMPLE, loads)
    check_path_table(flash)
    after = errors(results)
    if show:
        print("%-52s %10s %9s %18s %18s %7s %7s" % ("load", "MHz", "|G|", "before R,X", "after R,X",
                                                   "err bef", "err aft"))
        for (e0, load, hz, z0), (e1, _, _, z1) in zip(before, after):
            print("%-52s %10.3f %9.5f %18s %18s %7.4f %7.4f" % (
                load.spec, hz / 1e6, abs(load.gamma(hz)), "%.2f,%.2f" % (z0.real, z0.imag),
                "%.2f,%.2f" % (z1.real, z1.imag), e0, e1))
    worst = max(after, key=lambda e: e[0])
    if worst[0] > TOLERANCE:
        e, load, hz, z = worst
        raise Failure("calibrated: %s at %.3f MHz (|G| %.4f) reads %.2f%+.2fj, %.4f off in reflection" % (
            load.spec, hz / 1e6, abs(load.gamma(hz)), z.real, z.imag, e))
    for name in ("low", "high"):
        off = [e for e, _, hz, _ in before if band(hz) == name]
        # The typical front end's errors are some 0.03 to 0.15 in reflection: most loads
        # uncalibrated are off by more than the tolerance, all by more than the calibrated.
        if sum(e > TOLERANCE for e in off) < 0.75 * len(off):
            raise Failure("uncalibrated, only %d of %d readings in the %s band are off by more than %.4f" % (
                sum(e > TOLERANCE for e in off), len(off), name, TOLERANCE))
    print("calibrated: %d readings within %.4f of the truth (worst %.4f); uncalibrated worst %.4f" % (
        len(after), TOLERANCE, worst[0], max(e for e, _, _, _ in before)))


def survey(sim):
    """Prints the median and worst error in reflection, before and after the example, in
    the calibrated bands and outside them (up to 160 MHz, the instrument's top)."""
    parts = [("0.1-55 and 143-148 MHz (calibrated)", [1000000 + 2000000 * k for k in range(27)]
              + [143500000, 145500000, 147500000]),
             ("55-143 MHz", [56000000 + 4000000 * k for k in range(22)]),
             ("148-160 MHz", [149000000 + 1000000 * k for k in range(11)] + [159950000])]
    for name, centres in parts:
        loads = list(probes(centres, MAGNITUDES + (0.9999,)))
        for when, route in (("uncalibrated", ROUTE_TO_REMOTE_CONTROL), ("calibrated", EXAMPLE)):
            off = errors(run(sim, route, loads)[0])
            reactive = [(load, z) for _, load, _, z in off if load.henry or load.farad]
            wrong_sign = sum((z.imag > 0) != bool(load.henry) for load, z in reactive)
            e, load, hz, z = max(off, key=lambda e: e[0])
            print("%s, %s: %d readings, median %.4f, worst %.4f (%s at %.3f MHz reads %.2f%+.2fj); "
                  "X of the wrong sign in %d of %d reactive loads" % (
                      name, when, len(off), statistics.median(e[0] for e in off), e, load.spec, hz / 1e6,
                      z.real, z.imag, wrong_sign, len(reactive)))


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] not in ("--show", "--survey")):
        sys.exit(__doc__)
    try:
        if sys.argv[2:] == ["--survey"]:
            survey(sys.argv[1])
        else:
            main(sys.argv[1], len(sys.argv) == 3)
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
