#!/usr/bin/env python3
"""A PC program against qorax-sim, in a process of its own, as the AA-170 software would be.

Usage: pc_client.py PATH/TO/qorax-sim pty|tcp

Starts the simulator with a 75 ohm resistor on an ideal front end, opens its serial port
(the pseudo-terminal in raw mode, or the TCP listener), reaches the remote-control window
by tapping the next-window corner of each window through the simulator's view, on a
clock it holds and steps (virtual time runs only while it waits for the instrument), sets the
centre to 14 MHz and the span to 1 MHz, sweeps 101 points and checks every line; then
sends 50 ver without waiting and stops a long sweep with off. On TCP, clients then come
one after another.
"""
import contextlib
import os
import re
import socket
import struct
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from qorax_sim_client import (HANG_GUARD_S, Failure, PtyLine, Replies, Simulator, TcpLine,  # noqa: E402
                              quiet_for, reach_remote_control)

CENTRE, SPAN, INTERVALS = 14000000, 1000000, 100
LOAD_OHMS = 75.0
# With the ideal front end only the ADC noise (1 count on IF amplitudes near 800 and 1000
# counts, averaged by a 512-sample Goertzel filter over 10 blocks) and single-precision
# arithmetic remain: a few hundredths of an ohm (0.02 seen). 0.5 ohm is far above that and
# far below the errors any wrong step would make (the uncorrected typical front end alone
# is 3..8 ohm off; a 1 % bridge or phase error is 0.75 ohm).
TOLERANCE_OHMS = 0.5
POINT = re.compile(r"^(\d+\.\d{6}),(-?\d+\.\d{2}),(-?\d+\.\d{2})$")


def float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def check_sweep(replies):
    replies.command("fq%d" % CENTRE, "OK")
    replies.command("sw%d" % SPAN, "OK")
    replies.line.write(b"frx%d\r" % INTERVALS)
    start, step = CENTRE - SPAN // 2, SPAN // INTERVALS
    for i in range(INTERVALS + 1):
        reply = replies.next()
        match = POINT.match(reply)
        if not match:
            raise Failure("point %d: %r is not MHz,R,X" % (i, reply))
        # The instrument prints the frequency from single precision, as the protocol says.
        expected = "%.6f" % (float32(start + i * step) / 1e6)
        mhz, r, x = match.group(1), float(match.group(2)), float(match.group(3))
        if mhz != expected:
            raise Failure("point %d: frequency %s, not %s" % (i, mhz, expected))
        if abs(r - LOAD_OHMS) > TOLERANCE_OHMS or abs(x) > TOLERANCE_OHMS:
            raise Failure("point %d at %s MHz: R %.2f X %.2f, not %.0f ohm" % (i, mhz, r, x, LOAD_OHMS))
    last = replies.next()
    if last != "OK":
        raise Failure("after the 101 points came %r, not OK" % last)


def check_burst(replies, count=50):
    """Lines sent without waiting for their replies get every reply whole, in order."""
    replies.line.write(b"ver\r" * count)
    for i in range(count):
        reply = replies.next()
        if reply != "AA-170 201":
            raise Failure("reply %d to a burst of %d ver: %r" % (i + 1, count, reply))


def check_stop(sim, replies):
    """off ends a sweep that would run for ever, and is answered. Points made before off
    arrived may still be on their way."""
    replies.line.write(b"frx4294967294\r")
    for i in range(3):
        if not POINT.match(replies.next()):
            raise Failure("frx4294967294 did not begin with points")
    replies.line.write(b"off\r")
    for late_points in range(1000):
        reply = replies.next()
        if not POINT.match(reply):
            break
    else:
        raise Failure("off did not stop the sweep")
    if reply != "OK":
        raise Failure("off during a sweep answered %r, not OK" % reply)
    late = quiet_for(sim, replies.line, 1.0)
    if late:
        raise Failure("after off's OK came %r" % late)


def check_clients_in_turn(sim, port):
    """Clients on TCP one after another, each connecting the moment the one before has
    gone. One that sends and shuts its sending side (as `printf 'ver\\r' | socat -t 3 -
    TCP:...` does) still gets its reply; one that comes while a sweep for the one before
    runs hears at most the point under way before its own reply, then nothing."""
    def replies(sock):
        return Replies(TcpLine.of(sock), sim)

    for i in range(5):
        with socket.create_connection(("127.0.0.1", port), timeout=HANG_GUARD_S) as sock:
            sock.sendall(b"ver\r")
            sock.shutdown(socket.SHUT_WR)
            reply = replies(sock).next()
            if reply != "AA-170 201":
                raise Failure("half-closed client %d got %r" % (i, reply))
    with socket.create_connection(("127.0.0.1", port), timeout=HANG_GUARD_S) as old:
        old.sendall(b"frx5000\r")
        replies(old).next()
    with socket.create_connection(("127.0.0.1", port), timeout=HANG_GUARD_S) as new:
        new.sendall(b"ver\r")
        heard, lines = replies(new), []
        while (reply := heard.next()) != "AA-170 201":
            lines.append(reply)
        if len(lines) > 1 or (lines and not POINT.match(lines[0])):
            raise Failure("a new client heard %r before its reply" % lines)
        late = quiet_for(sim, heard.line, 1.0)
        if late:
            raise Failure("after its reply a new client heard %r" % late)


@contextlib.contextmanager
def remote_control(sim_path, transport, load):
    """qorax-sim with `load` on an ideal front end, its serial line opened and the
    remote-control window reached: yields the simulator and the Replies of that line."""
    with tempfile.TemporaryDirectory() as state:
        serial = "pty" if transport == "pty" else "tcp:0"
        sim = Simulator(sim_path, ["--serial", serial, "--hold", "--load", load, "--frontend", "ideal",
                                   "--touch-cal", "auto", "--state", state, "--view", "http:0"], announced=2)
        line = None
        try:
            announced = sim.announced["serial"]
            if transport == "pty":
                if not re.fullmatch(r"/dev/pts/\d+", announced):
                    raise Failure("serial line %r" % announced)
                line = PtyLine(announced)
            else:
                address = re.fullmatch(r"tcp 127\.0\.0\.1:(\d+)", announced)
                if not address:
                    raise Failure("serial line %r" % announced)
                line = TcpLine(int(address.group(1)))
            replies = Replies(line, sim)
            reach_remote_control(sim, replies)
            yield sim, replies
        finally:
            if line:
                line.close()
            sim.stop()
        if sim.process.returncode != 0:
            raise Failure("qorax-sim exited with %d: %s" % (sim.process.returncode, sim.errors))


def main(sim_path, transport):
    with remote_control(sim_path, transport, "r:%g" % LOAD_OHMS) as (sim, replies):
        replies.command("ver", "AA-170 201")
        check_sweep(replies)
        check_burst(replies)
        check_stop(sim, replies)
        if transport == "tcp":
            port = replies.line.sock.getpeername()[1]
            replies.line.close()
            check_clients_in_turn(sim, port)
    print("%s: ver, fq, sw, a %d-point sweep, a burst of ver and off during a sweep answered as expected"
          % (transport, INTERVALS + 1))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in ("pty", "tcp"):
        sys.exit(__doc__)
    try:
        main(sys.argv[1], sys.argv[2])
    except Failure as failure:
        sys.exit("FAILED: %s" % failure)
