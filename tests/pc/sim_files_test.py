#!/usr/bin/env python3
"""qorax's file commands on sweeps the simulator measured.

Usage: sim_files_test.py PATH/TO/qorax-sim PATH/TO/qorax

Sweeps known loads on qorax-sim's ideal front end through its serial line (the shared test
client, as any AA-170 program would), keeps each sweep as the `# MHz Z RI R 50` Touchstone
file the analyzer makers' programs write, and checks what `qorax report` and `qorax tdr`
make of it against the values worked out from the load; `qorax plot` draws them.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sim"))
from pc_client import POINT, Failure, remote_control  # noqa: E402

R, L, C = 50.0, 10e-6, 12.7e-12
LINE_METRES, LINE_VF = 12.0, 0.66


def sweep_file(sim, load, start, stop, intervals, path):
    """One frx sweep of `load` from start to stop Hz, written to path."""
    with remote_control(sim, "tcp", load) as replies:
        replies.command("fq%d" % ((start + stop) // 2), "OK")
        replies.command("sw%d" % (stop - start), "OK")
        replies.line.write(b"frx%d\r" % intervals)
        rows = []
        for i in range(intervals + 1):
            reply = replies.next()
            match = POINT.match(reply)
            if not match:
                raise Failure("%s, point %d: %r is not MHz,R,X" % (load, i, reply))
            rows.append((match.group(1), float(match.group(2)), float(match.group(3))))
        if replies.next() != "OK":
            raise Failure("%s: the sweep did not end with OK" % load)
    with open(path, "w") as out:
        out.write("! %s swept on qorax-sim\n# MHz Z RI R 50\n" % load)
        for mhz, r, x in rows:
            out.write("%s %.6f %.6f\n" % (mhz, r / 50, x / 50))


def qorax(program, *arguments):
    run = subprocess.run([program] + list(arguments), capture_output=True, text=True, timeout=60)
    return run.returncode, run.stdout, run.stderr


def near(what, value, expected, tolerance):
    if abs(value - expected) > tolerance:
        raise Failure("%s: %.6g, not %.6g within %.3g" % (what, value, expected, tolerance))


def check_rlc_report(program, path):
    resonance = 1 / (2 * math.pi * math.sqrt(L * C))
    # SWR 2 where X = +-50/sqrt(2) ohm, which lie X/L apart in angular frequency.
    bandwidth = 50 / math.sqrt(2) / L / (2 * math.pi)
    status, out, err = qorax(program, "report", path, "--json")
    if status != 0:
        raise Failure("report: status %d: %s" % (status, err))
    entry = json.loads(out)["bands"][0]
    if len(entry["resonances_hz"]) != 1:
        raise Failure("report: resonances %r" % entry["resonances_hz"])
    near("resonance", entry["resonances_hz"][0], resonance, resonance * 0.01)
    near("2:1 bandwidth", entry["bw_swr2_hz"], bandwidth, bandwidth * 0.01)
    for limit, expected in (("1.1", 0), ("1.01", 0), ("0.9", 1)):
        status, _, err = qorax(program, "report", path, "--max-swr", limit)
        if status != expected:
            raise Failure("report --max-swr %s: status %d, not %d: %s" % (limit, status, expected, err))
    print("RLC: resonance %.0f Hz (%.0f worked out), 2:1 bandwidth %.0f Hz (%.0f), lowest SWR %.3f"
          % (entry["resonances_hz"][0], resonance, entry["bw_swr2_hz"], bandwidth, entry["min_swr"]))


def check_open_line(program, path):
    status, out, err = qorax(program, "tdr", path, "--vf", str(LINE_VF), "--json")
    if status != 0:
        raise Failure("tdr: status %d: %s" % (status, err))
    result = json.loads(out)
    peaks = result["peaks"]
    end = max(peaks, key=lambda p: p["gamma"])
    near("the open end", end["distance_m"], LINE_METRES, result["resolution_m"])
    print("open line of %.0f m: peak at %.2f m, reflection %.2f, resolution %.2f m"
          % (LINE_METRES, end["distance_m"], end["gamma"], result["resolution_m"]))


def check_plots(program, files, folder):
    for kind, ending, magic in (("swr", ".png", b"\x89PNG"), ("smith", ".svg", b"<?xml"), ("rx", ".pdf", b"%PDF")):
        picture = os.path.join(folder, kind + ending)
        status, _, err = qorax(program, "plot", *files, "--kind", kind, "-o", picture)
        if status != 0:
            raise Failure("plot --kind %s: status %d: %s" % (kind, status, err))
        with open(picture, "rb") as f:
            if not f.read(8).startswith(magic):
                raise Failure("plot --kind %s: %s is no %s file" % (kind, picture, ending))
    print("plots of both sweeps: swr, smith and rx in PNG, SVG and PDF")


def main(sim, program):
    with tempfile.TemporaryDirectory() as folder:
        rlc = os.path.join(folder, "rlc.s1p")
        sweep_file(sim, "rlc:series,r=%g,l=%g,c=%g" % (R, L, C), 13500000, 14700000, 100, rlc)
        check_rlc_report(program, rlc)
        line = os.path.join(folder, "line.s1p")
        sweep_file(sim, "tline:len=%g,vf=%g,load=open" % (LINE_METRES, LINE_VF), 1000000, 51000000, 100, line)
        check_open_line(program, line)
        check_plots(program, [rlc, line], folder)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    try:
        main(sys.argv[1], sys.argv[2])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
