#!/usr/bin/env python3
"""Large reactances through qorax-sim's serial line, as a PC program reads them.

Usage: reactance_client.py PATH/TO/qorax-sim

A 100 pF capacitor at 100 kHz and a 10 uH inductor at 146 MHz on an ideal front end:
Z + 43 ohm then points straight down or up, where the phases of single captures wrap.
Fifty points at the one frequency (span 0) must all read the capacitor or the inductor.
"""
import math
import sys

from pc_client import POINT, Failure, remote_control

POINTS = 50
# Channel I carries about 10 counts against 1 count of noise: a few tenths of a per cent
# over 10 captures. A reading from across the wrap is off by the whole reactance.
TOLERANCE = 0.03

CASES = [
    ("rlc:series,c=100p", 100000, -1 / (2 * math.pi * 100e3 * 100e-12)),
    ("rlc:series,l=10u", 146000000, 2 * math.pi * 146e6 * 10e-6),
]


def check_reactance(replies, hz, reactance):
    # The span first: the power-on one around 100 kHz would reach below the synthesizer's floor.
    replies.command("sw0", "OK")
    replies.command("fq%d" % hz, "OK")
    replies.line.write(b"frx%d\r" % (POINTS - 1))
    for i in range(POINTS):
        reply = replies.next()
        match = POINT.match(reply)
        if not match:
            raise Failure("point %d: %r is not MHz,R,X" % (i, reply))
        r, x = float(match.group(2)), float(match.group(3))
        if math.hypot(r, x - reactance) > TOLERANCE * abs(reactance):
            raise Failure("point %d at %d Hz: %.2f%+.2fj ohm, not %+.0fj" % (i, hz, r, x, reactance))
    last = replies.next()
    if last != "OK":
        raise Failure("after the %d points came %r, not OK" % (POINTS, last))


def main(sim_path):
    for load, hz, reactance in CASES:
        with remote_control(sim_path, "tcp", load) as (_, replies):
            check_reactance(replies, hz, reactance)
        print("%s at %d Hz: %d of %d points read %+.0fj ohm" % (load, hz, POINTS, POINTS, reactance))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    try:
        main(sys.argv[1])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
