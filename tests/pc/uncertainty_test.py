#!/usr/bin/env python3
"""The uncertainty `qorax sweep --standards-tolerance` states, against the truth: the
simulator (typical front end) is calibrated with standards off by known amounts within the
tolerance, then loads across the chart are swept with --repeat; at least 95 % of the readings
must lie within their stated uncertainty of the true |reflection|, and the uncertainty must
stay close to the error (its 95th percentile at most three times the error's).

Usage: uncertainty_test.py PATH/TO/qorax-sim PATH/TO/qorax [--show]

--show prints the figures measured (coverage, errors and uncertainties) and each calibration's
worst reading.
"""
import cmath
import concurrent.futures
import math
import os
import random
import subprocess
import sys
import tempfile
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from qorax_sim_client import HANG_GUARD_S, QORAX_TIMEOUT, walked_to_remote_control  # noqa: E402

CALIBRATE = os.path.join(HERE, "..", "..", "sim", "examples", "calibrate.txt")
TOLERANCE_PCT = 1.0
STANDARDS = (5.0, 50.0, 500.0)
CALIBRATIONS = 20
REPEAT = 3
# The calibration's four scans and the walk to remote control, in virtual seconds.
CALIBRATION_S = 900
# Both calibrated bands.
SWEEPS = (("1M", "55M", 19), ("143M", "148M", 6))


def gamma_of(z):
    return (z - 50) / (z + 50)


def through_line(gamma_load, length=2.0, vf=0.66):
    """A lossless 50 ohm line before the load turns its reflection round the chart's centre."""
    return lambda hz: gamma_load * cmath.exp(-2j * 2 * math.pi * hz * length / (vf * 299792458.0))


def series_rlc(r, l, c):
    return lambda hz: gamma_of(complex(r, 2 * math.pi * hz * l - 1 / (2 * math.pi * hz * c)))


# From the centre to the rim, at every angle the lines and resonances turn them through.
LOADS = [
    ("r:50", lambda hz: 0j),
    ("r:25", lambda hz: gamma_of(25)),
    ("r:100", lambda hz: gamma_of(100)),
    ("r:1000", lambda hz: gamma_of(1000)),
    ("rlc:series,r=10,l=1u,c=129.2p", series_rlc(10, 1e-6, 129.2e-12)),
    ("rlc:series,r=50,l=0.5u,c=300p", series_rlc(50, 0.5e-6, 300e-12)),
    ("tline:len=2,vf=0.66,load=r:100", through_line(gamma_of(100))),
    ("tline:len=2,vf=0.66,load=r:10", through_line(gamma_of(10))),
    ("tline:len=2,vf=0.66,load=r:500", through_line(gamma_of(500))),
    ("tline:len=2,vf=0.66,load=open", through_line(1)),
]


def offsets():
    """Each calibration's standards off by known fractions within the tolerance: a Latin
    hypercube, so that every standard's offsets spread evenly over the whole tolerance
    (as many a resistor's would), paired at random."""
    rng = random.Random(23)
    columns = []
    for _ in STANDARDS:
        strata = [(k + rng.random()) / CALIBRATIONS for k in range(CALIBRATIONS)]
        rng.shuffle(strata)
        columns.append([(2 * x - 1) * TOLERANCE_PCT / 100 for x in strata])
    return list(zip(*columns))


def calibration_route(folder, fractions):
    """The calibration example, with the standards it puts on the port off by `fractions`;
    it ends in the remote-control window. (The file it selects is selected only until the
    power goes off: the calibration and the sweeps run in one run.)"""
    actual = {"load r:%g" % ohms: "load r:%.9g" % (ohms * (1 + f)) for ohms, f in zip(STANDARDS, fractions)}
    with open(CALIBRATE) as f:
        script = "".join(actual.get(line.split("#")[0].strip(), line.rstrip("\n")) + "\n" for line in f)
    path = os.path.join(folder, "calibrate.txt")
    with open(path, "w") as f:
        f.write(script)
    return path


def readings(sim_path, qorax, folder, fractions):
    """(load, Hz, truth |Γ|, read |Γ|, stated U) of every load at every frequency."""
    rows = []
    route = calibration_route(folder, fractions)
    with walked_to_remote_control(sim_path, ["--serial", "tcp:0"], route=route, route_s=CALIBRATION_S) as sim:
        for spec, truth in LOADS:
            sim.post("load?spec=" + urllib.parse.quote(spec, safe=""))
            for start, stop, points in SWEEPS:
                path = os.path.join(folder, "sweep.csv")
                result = subprocess.run([qorax, "--port", sim.serial_port, *QORAX_TIMEOUT, "sweep", start, stop, "-n", str(points),
                                         "--repeat", str(REPEAT), "--standards-tolerance", str(TOLERANCE_PCT),
                                         "--columns", "all", "-o", path],
                                        capture_output=True, text=True, timeout=HANG_GUARD_S)
                if result.returncode != 0:
                    raise AssertionError("%s: %s" % (spec, result.stderr))
                with open(path) as f:
                    header, *lines = f.read().splitlines()
                names = header.split(",")
                for line in lines:
                    row = dict(zip(names, line.split(",")))
                    hz = float(row["MHz"]) * 1e6
                    rows.append((spec, hz, abs(truth(hz)), float(row["Gamma_mag"]), float(row["Gamma_mag_U"])))
    return rows


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def measure(sim_path, qorax, fractions):
    with tempfile.TemporaryDirectory() as folder:
        return fractions, readings(sim_path, qorax, folder, fractions)


def main(sim_path, qorax, show):
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        runs = list(pool.map(lambda fractions: measure(sim_path, qorax, fractions), offsets()))
    every = [row for _, rows in runs for row in rows]
    errors = [abs(read - truth) for _, _, truth, read, _ in every]
    stated = [u for _, _, _, _, u in every]
    within = sum(e <= u for e, u in zip(errors, stated))
    coverage = within / len(every)
    if show:
        for fractions, rows in runs:
            worst = max(rows, key=lambda r: abs(r[3] - r[2]) / r[4])
            print("standards off by %s: worst %s at %.1f MHz, |G| %.4f read %.4f, U %.4f" % (
                ", ".join("%+.2f %%" % (100 * f) for f in fractions), worst[0], worst[1] / 1e6, worst[2], worst[3],
                worst[4]))
    print("%d readings, %d calibrations, standards within %g %%: %.1f %% within their uncertainty; error 95th "
          "percentile %.4f, uncertainty median %.4f, 95th percentile %.4f (%.1f times the error's)" % (
              len(every), CALIBRATIONS, TOLERANCE_PCT, 100 * coverage, percentile(errors, 0.95),
              percentile(stated, 0.5), percentile(stated, 0.95), percentile(stated, 0.95) / percentile(errors, 0.95)))
    failures = []
    if coverage < 0.95:
        failures.append("only %.1f %% of the readings lie within their stated uncertainty" % (100 * coverage))
    if percentile(stated, 0.95) > 3 * percentile(errors, 0.95):
        failures.append("the uncertainty is more than three times the error")
    if failures:
        sys.exit("FAILED: " + "; ".join(failures))


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    main(*sys.argv[1:3], sys.argv[3:] == ["--show"])
