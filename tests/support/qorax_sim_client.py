"""qorax-sim from a test's own process, as a PC program or a person's browser meets it: the
process and the lines it announces, its serial line (pseudo-terminal or TCP), its view
(/state, /screen.png, touches) and waits in the board's virtual time.

A test that watches the instrument's timing starts the simulator with --hold and steps its
clock: virtual time runs only as far as the test lets it (POST /clock?until=...), so a
test starved of the CPU sees no more of the instrument's time pass than it asked for.
A simulator left to run freely (PC programs with wall-clock time-outs of their own drive
it) is only waited on for events that stay true once they came.

Wall-clock limits only guard against a hang and are generous, so that a sanitizer build
on a small, busy machine passes as a fast one does.
"""
import contextlib
import json
import os
import re
import select
import signal
import socket
import struct
import subprocess
import tempfile
import termios
import time
import tty
import urllib.request
import zlib

# A hang, not a slow machine: a sanitizer build on two busy cores runs some ten times slower,
# and no single wait takes a fast machine more than a few seconds.
HANG_GUARD_S = 300.0
# qorax's --timeout against a simulator left to run freely, whose replies a starved host may
# hold up for many seconds: a hang guard like HANG_GUARD_S (and below it), not a judgement.
QORAX_TIMEOUT = ["--timeout", "120"]
# How often a wait looks at the instrument again: small against the host time the waits take.
POLL_S = 0.05
# How often a wait for the held clock to reach its instant asks.
CLOCK_POLL_S = 0.002
# The virtual time a held clock runs between two looks at the instrument.
STEP_S = 0.05
# The virtual time a reply may take on a held clock: far beyond any reply's.
REPLY_VIRTUAL_S = 20.0
# Bytes the simulator wrote before its clock stood still may still be in the kernel (a
# pseudo-terminal hands them over from a work queue): the longest a read waits for them.
SETTLE_S = 2.0
HERE = os.path.dirname(os.path.abspath(__file__))
# From power-on to the remote-control window, as a script (its steps' waits in virtual time).
ROUTE_TO_REMOTE_CONTROL = os.path.join(HERE, "..", "sim", "to_remote_control.txt")
# Inside the next-window region of every window of the cycle: the configuration window's
# Exit row (y 210..239), the panoramic window's corner (x 0..139, y 181..239) and the lower
# half of the measurement and generator windows. A touch leaves the remote-control window.
NEXT_WINDOW = (60, 225)
# The serial line qorax-sim announces for --serial tcp:0.
SERIAL_TCP = re.compile(r"tcp 127\.0\.0\.1:(\d+)")
VERSION = "AA-170 201"


class Failure(Exception):
    pass


def run(sim_path, *args, timeout=HANG_GUARD_S):
    """qorax-sim run to its end; the completed process with its output as text."""
    return subprocess.run([sim_path, *args], capture_output=True, text=True, timeout=timeout)


class PtyLine:
    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        attrs = termios.tcgetattr(self.fd)
        attrs[4] = attrs[5] = termios.B9600
        termios.tcsetattr(self.fd, termios.TCSANOW, attrs)

    def write(self, data):
        os.write(self.fd, data)

    def read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        return os.read(self.fd, 4096) if ready else b""

    def close(self):
        os.close(self.fd)


class TcpLine:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=HANG_GUARD_S)

    @classmethod
    def of(cls, sock):
        """A line on a connection made elsewhere."""
        line = cls.__new__(cls)
        line.sock = sock
        return line

    def write(self, data):
        self.sock.sendall(data)

    def read(self, timeout):
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if not ready:
            return b""
        data = self.sock.recv(4096)
        if not data:
            raise Failure("the simulator closed the connection")
        return data

    def close(self):
        self.sock.close()


class Replies:
    """Splits what the instrument sends into replies, each ended by CR. Given the Simulator
    `sim`, it lets a held clock run on while it waits for a reply."""

    def __init__(self, line, sim=None):
        self.line = line
        self.sim = sim
        self.pending = b""

    def ready(self, timeout=0):
        """Whether a whole reply has come, after reading what comes within `timeout`."""
        end = time.monotonic() + timeout
        while b"\r" not in self.pending:
            data = self.line.read(max(0.0, end - time.monotonic()))
            if not data:
                return False
            self.pending += data
        return True

    def next(self, timeout=HANG_GUARD_S):
        if self.sim is not None and self.sim.held:
            self.wait_held()
        end = time.monotonic() + timeout
        while b"\r" not in self.pending:
            left = end - time.monotonic()
            if left <= 0:
                raise Failure("no reply within %.0f s; so far %r" % (timeout, self.pending))
            self.pending += self.line.read(left)
        reply, self.pending = self.pending.split(b"\r", 1)
        if b"\n" in reply:
            raise Failure("a reply holds a line feed: %r" % reply)
        return reply.decode("ascii")

    def wait_held(self):
        """Steps the held clock until a whole reply has come; fails after REPLY_VIRTUAL_S."""
        now = self.sim.virtual_time()
        end = now + REPLY_VIRTUAL_S
        while not self.ready():
            if now >= end:
                if self.ready(SETTLE_S):
                    return
                raise Failure("no reply within %g s of virtual time; so far %r" % (REPLY_VIRTUAL_S, self.pending))
            now = self.sim.run_to(min(now + STEP_S, end))

    def command(self, text, expected=None):
        self.line.write(text.encode("ascii") + b"\r")
        reply = self.next()
        if expected is not None and reply != expected:
            raise Failure("%s answered %r, not %r" % (text, reply, expected))
        return reply


def lit(png):
    """Whether a PNG of the screen shows anything but black."""
    chunks, at = {}, 8
    while at < len(png):
        length, kind = struct.unpack(">I4s", png[at:at + 8])
        chunks[kind] = chunks.get(kind, b"") + png[at + 8:at + 8 + length]
        at += 12 + length
    width, _, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
    stride = 1 + width * {0: 1, 2: 3, 4: 2, 6: 4}[colour] * depth // 8
    pixels = zlib.decompress(chunks[b"IDAT"])
    return any(byte for i, byte in enumerate(pixels) if i % stride)


class Simulator:
    """A qorax-sim process and the `announced` lines it prints first ("serial: ...",
    "view: ..."), as a dictionary. Used in a with block, it is stopped at the end."""

    def __init__(self, sim_path, args, announced=0):
        self.held = "--hold" in args
        self.process = subprocess.Popen([sim_path, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)
        self.announced = {}
        self.errors = ""
        for _ in range(announced):
            line = self.process.stdout.readline().rstrip("\n")
            if ": " not in line:
                self.stop()
                raise Failure("qorax-sim announced %r: %s" % (line, self.errors))
            key, value = line.split(": ", 1)
            self.announced[key] = value

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self, sig=signal.SIGTERM):
        """Stops the run (if it still goes on); its exit status. Its errors stay in `errors`."""
        if self.process.returncode is None:
            self.process.send_signal(sig)
            _, self.errors = self.process.communicate(timeout=HANG_GUARD_S)
        return self.process.returncode

    @property
    def view(self):
        return self.announced["view"]

    def get(self, path):
        with urllib.request.urlopen(self.view + path, timeout=HANG_GUARD_S) as answer:
            return answer.read()

    def post(self, path):
        request = urllib.request.Request(self.view + path, data=b"", method="POST")
        urllib.request.urlopen(request, timeout=HANG_GUARD_S).close()

    def state(self):
        return json.loads(self.get("state"))

    def serial_log(self, first=0):
        """The lines that crossed the serial line, each with its virtual time and speaker."""
        return json.loads(self.get("serial?from=%d" % first))["lines"]

    @property
    def tcp_port(self):
        """The TCP port of the serial line, or None on a pseudo-terminal."""
        tcp = SERIAL_TCP.fullmatch(self.announced["serial"])
        return int(tcp.group(1)) if tcp else None

    @property
    def serial_port(self):
        """The serial line as a PC program is told it: the pseudo-terminal or tcp:HOST:PORT."""
        return "tcp:127.0.0.1:%d" % self.tcp_port if self.tcp_port else self.announced["serial"]

    def virtual_time(self):
        return self.state()["time"]

    def run_to(self, instant):
        """Lets the held clock run to `instant` (virtual seconds since power-on) and returns
        the virtual time once it stands there."""
        self.post("clock?until=%.6f" % instant)
        guard = time.monotonic() + HANG_GUARD_S
        while True:
            state = self.state()
            if state["held"]:
                return state["time"]
            if time.monotonic() > guard:
                raise Failure("the clock did not reach %g s: it stands at %g s" % (instant, state["time"]))
            time.sleep(CLOCK_POLL_S)

    def hold(self):
        """Virtual time stands still from now on until run_to or go lets it run."""
        self.post("clock?hold")
        self.held = True

    def go(self):
        """Virtual time runs freely again."""
        self.post("clock?go")
        self.held = False

    def wait_until(self, condition, what, virtual_s):
        """Waits until `condition()` holds; fails naming `what` once `virtual_s` seconds of
        the board's time have passed without it (or the hang guard). A held clock runs
        STEP_S between two looks; a free one only for conditions that stay true once they
        held."""
        if self.held:
            now = self.virtual_time()
            end = now + virtual_s
            while not condition():
                if now >= end:
                    raise Failure("%s did not come within %g s of virtual time" % (what, virtual_s))
                now = self.run_to(min(now + STEP_S, end))
            return
        end = self.virtual_time() + virtual_s
        guard = time.monotonic() + HANG_GUARD_S
        while True:
            # Read before the condition: it failed only if it still did not hold after the end.
            now = self.virtual_time()
            if condition():
                return
            if now > end or time.monotonic() > guard:
                raise Failure("%s did not come within %g s of virtual time" % (what, virtual_s))
            time.sleep(POLL_S)

    def wait_virtual(self, seconds):
        """Waits until `seconds` of the board's time have passed, however fast the host is;
        a held clock then stands there."""
        if self.held:
            self.run_to(self.virtual_time() + seconds)
            return
        end = self.virtual_time() + seconds
        self.wait_until(lambda: self.virtual_time() >= end, "the end of %g s" % seconds, seconds + 1)

    def tap(self, point):
        self.post("touch?x=%d&y=%d" % point)
        self.post("touch?up")

    def screen_lit(self):
        return lit(self.get("screen.png"))


@contextlib.contextmanager
def walked_to_remote_control(sim_path, args, route=ROUTE_TO_REMOTE_CONTROL, route_s=60):
    """qorax-sim (with `args`) walked by a script to the remote-control window and left
    there for a PC program, once the window has answered ver: the Simulator, its serial
    line and view announced. Stopped at the end, when it must have ended well. `route`:
    another way there (through a calibration, say) that takes up to `route_s` of virtual time."""
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "to_remote_control_and_stay.txt")
        with open(route) as route, open(script, "w") as out:
            out.write(route.read() + '\nsend ver\nexpect "%s\\r" 5000\nwait forever\n' % VERSION)
        sim = Simulator(sim_path, ["--script", script, "--view", "http:0", "--touch-cal", "auto",
                                   "--state", os.path.join(folder, "state"), *args], announced=2)
        try:
            try:
                sim.wait_until(lambda: any(line["from"] == "instrument" and line["text"] == VERSION
                                           for line in sim.serial_log()), "the remote-control window's ver", route_s)
            except (Failure, OSError) as failure:
                sim.stop()
                raise Failure("%s; qorax-sim: %s" % (failure, sim.errors.strip()))
            yield sim
        finally:
            sim.stop()
        if sim.process.returncode != 0:
            raise Failure("qorax-sim exited with %d: %s" % (sim.process.returncode, sim.errors))


def reach_remote_control(sim, replies, limit_s=120.0):
    """Knocks with an empty line, which only the remote-control window answers (ERROR);
    taps on to the next window when nobody answered for a while of virtual time. That
    while grows after each tap, since a knock sent before a window opened is discarded
    and a tap before the answer came would leave the window at once. Steps the held
    clock: the answer is looked for in the view's serial log, where it is the moment it
    was sent."""
    if not sim.held:
        raise Failure("reaching the remote-control window steps the clock: start qorax-sim with --hold")
    # A tap before it would be the held panel that asks for a new touch calibration.
    sim.wait_until(sim.screen_lit, "a lit screen", limit_s)
    end = sim.virtual_time() + limit_s
    patience = 2.0
    while sim.virtual_time() < end:
        tap_at = sim.virtual_time() + patience
        while sim.virtual_time() < tap_at:
            replies.line.write(b"\r")
            sim.wait_virtual(0.5)
            answers = [line["text"] for line in sim.serial_log() if line["from"] == "instrument" and line["ended"]]
            if answers:
                for answer in answers:  # on their way on the line
                    if answer != "ERROR" or replies.next() != "ERROR":
                        raise Failure("knocks were answered %r" % answers)
                return
        sim.tap(NEXT_WINDOW)
        sim.wait_virtual(0.5)
        patience = min(patience * 1.5, 20.0)
    raise Failure("the remote-control window never answered")


def quiet_for(sim, line, virtual_s):
    """What `line` received while `virtual_s` seconds of the board's time passed, counted
    on the clock held meanwhile (and freed again if it was free)."""
    was_held = sim.held
    if not was_held:
        sim.hold()
    sim.wait_virtual(virtual_s)
    got = b""
    while True:
        data = line.read(SETTLE_S if not got else 0)
        if not data:
            break
        got += data
    if not was_held:
        sim.go()
    return got
