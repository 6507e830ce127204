#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""The real program in a real X window (Xvfb), measured from outside the process.

    window_bench.py cpu   --binary B --floor F [--rounds R] [--seconds S] [--cases LIST] [--against B2]
                          [--toolkit T]
    window_bench.py holds --binary B [--seconds S] [--runs N]
    window_bench.py sound --binary B [--rounds R] [--cycles C] [--against B2]

cpu: games with 10 globes and the runner at its fastest delay, standing or moving back and forth,
at scales 1, 2 and 3 (QT_SCALE_FACTOR), no music, each in an X server of its own, against
floor_bench: every case is warmed up at once (the tenth globe comes after 50 s), then each round
times every case in the same S seconds, as all of them run all along. Prints each case's CPU seconds
per wall second (every thread of the process, from /proc/PID/task/*/schedstat), its wake-ups per
second, and its ratio to the floor or to scale 1 in the same round, then the main thread's own
CPU and wake-ups (the presents and the input); the median of the rounds with their spread.
--toolkit times the toolkit's own floor (bench/toolkit_floor: a bare window with a frame timer that
does nothing) at rest, under the same steering keys, and showing three squares of a globe's size a
frame as a standing game's present does, with and without the keys, in the same rounds. It prints
what the keys cost it beside what they add to the game (moving over standing), what its presents
cost beside the standing game's main thread, and the least a game in a window of this toolkit can
cost: the floor with the bare window in place of the floor's presenter thread.

holds: a game of 10 globes with the runner standing at its fastest delay, played under --trace
for S seconds (60) after the tenth globe came; prints the median and 99th percentile of the
runner's and the globes' lock holds (the trace's `draw` events) from then on. The trace keeps a
thread's newest 32,768 events, the runner's last 40 s: the span starts where every drawing
thread's steps are still kept. game_bench's standing game line is taken the same way.

sound: the built-in synthesizer on a private PulseAudio server with a null sink. Prints the
server's CPU and wake-ups while the program's tune plays and while it stands between notes,
against pacat playing silence of the tune's length at the same latency, and the program's own
CPU with the synthesizer and with SKELVOR_MIDI_DEVICE=none, in an idle window and in a standing
game. Each round times them all at once, in the same stretch of time, so that the ratios hold
whatever the machine's load does. --against times another build's idle window with the
synthesizer (and its sound server) in the same rounds.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

GLOBES = 10
BEGIN_ATTEMPTS = 5
FIELD = (800, 700)  # the window's size in logical pixels, the same at every scale
# The runner reaches its fastest delay (5 ms) after 225 steps from its start (a step of two
# points diagonally, one delay less every 10 points): 6.3 s, about (451, 451) on the field.
TO_FASTEST_S = 6.45
TENTH_GLOBE_S = 5 * GLOBES + 2


# A standing game's present shows three rectangles, a globe's step each (the median of a present's
# rectangles in the trace of a standing game with 10 globes).
PRESENTED_SQUARES = 3

# Right, stand, left, stand: back and forth along a row, 60 ms each way.
STEERING = ["xdotool", "key", "--delay", "60", "--repeat", "100000", "Right", "Left", "Left",
            "Right"]


def need(*tools):
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        sys.exit("needs: " + " ".join(missing))


def task_times(pid):
    """{tid: (name, ns on a CPU, times it ran)} for every thread of the process."""
    found = {}
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except FileNotFoundError:
        return found
    for tid in tids:
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, tid)) as f:
                ran, _, slices = (int(v) for v in f.read().split())
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                name = f.read().strip()
        except (FileNotFoundError, ProcessLookupError, ValueError):
            continue
        found[tid] = (name, ran, slices)
    return found


class Sample:
    """CPU seconds and wake-ups of a process between start() and stop(), threads that came
    meanwhile counted from nothing."""

    def __init__(self, pid):
        self.pid = pid

    def start(self):
        self.t0 = time.monotonic()
        self.a = task_times(self.pid)

    def stop(self):
        b = task_times(self.pid)
        wall = time.monotonic() - self.t0
        cpu = wakes = 0
        threads = {}
        for tid, (name, ran, slices) in b.items():
            _, ran0, slices0 = self.a.get(tid, (name, 0, 0))
            if tid == str(self.pid):
                name = "main"
            cpu += ran - ran0
            wakes += slices - slices0
            t = threads.setdefault(name, [0.0, 0.0])
            t[0] += (ran - ran0) / 1e9 / wall
            t[1] += (slices - slices0) / wall
        pooled = sum(1 for name, _, _ in b.values() if name == "Thread (pooled)")
        return {"cpu": cpu / 1e9 / wall, "wakes": wakes / wall, "threads": threads,
                "pooled": pooled}


class Display:
    """An Xvfb of its own, big enough for the window at scale 3."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "3200x2400x24", "-nolisten",
             "tcp", "-noreset"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            self.name = ":" + f.readline().strip()

    def close(self):
        self.process.terminate()
        self.process.wait(10)


class Game:
    """The program in a display of its own, with a home of its own; a game of 10 globes once
    begin() and the runner's first steps are done."""

    def __init__(self, binary, scale=1, moving=False, env=None, args=()):
        self.display = Display()
        self.home = tempfile.mkdtemp(prefix="skelvor-bench-")
        runtime = os.path.join(self.home, "run")
        os.makedirs(runtime, mode=0o700)
        self.scale = scale
        self.moving = moving
        self.env = dict(os.environ, DISPLAY=self.display.name, HOME=self.home,
                        XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_DATA_HOME=os.path.join(self.home, "data"),
                        XDG_CACHE_HOME=os.path.join(self.home, "cache"), XDG_RUNTIME_DIR=runtime,
                        QT_QPA_PLATFORM="xcb", SKELVOR_MIDI_DEVICE="none")
        self.env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        if scale != 1:
            self.env["QT_SCALE_FACTOR"] = str(scale)
        for key, value in (env or {}).items():
            if value is None:
                self.env.pop(key, None)
            else:
                self.env[key] = value
        self.command = [binary, *args]
        self.steering = None
        self._start()

    def _start(self):
        self.process = subprocess.Popen(self.command, env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        self.pid = self.process.pid
        self.window = self._wait_for_window()

    def _end(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              timeout=30).stdout

    def _wait_for_window(self):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("the program ended: " + self.process.stderr.read())
            ids = self.xdotool("search", "--pid", str(self.pid), "--onlyvisible", "--class",
                               "skelvor").split()
            for wid in ids:
                if "Qt Selection Owner" not in self.xdotool("getwindowname", wid):
                    return wid
            time.sleep(0.1)
        raise RuntimeError("no window")

    def caption(self):
        return self.xdotool("getwindowname", self.window).strip()

    def keys(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def begin(self, globes=GLOBES):
        """Sets the globe limit, starts a game and stops the runner at its fastest delay. The
        first globe comes while the runner is on its way there, at nearly the same place from one
        start to the next, and may be on its path: a game that ended so is played again, in a
        program started anew."""
        for attempt in range(BEGIN_ATTEMPTS):
            self._begin_once(globes)
            if self.playing():
                break
            print("the runner met a globe before it stood; played again", file=sys.stderr,
                  flush=True)
            self._end()
            self._start()
        else:
            sys.exit("the runner met a globe before it stood in %d games" % BEGIN_ATTEMPTS)
        if self.moving:
            self.steering = subprocess.Popen(STEERING, env=self.env, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL)

    def _begin_once(self, globes):
        self.xdotool("windowsize", "--sync", self.window, str(FIELD[0] * self.scale),
                     str(FIELD[1] * self.scale))
        self.xdotool("windowfocus", "--sync", self.window)
        self.keys("alt+o")
        time.sleep(1.0)
        self.keys("ctrl+a")
        self.xdotool("type", str(globes))
        self.keys("Return")
        time.sleep(1.0)
        self.xdotool("windowfocus", "--sync", self.window)
        self.keys("alt+s")
        self.started = time.monotonic()
        time.sleep(TO_FASTEST_S)
        self.keys("Left", "Up")
        # Long enough for a runner on a globe's place to have met it.
        time.sleep(0.5)

    def playing(self):
        return self.process.poll() is None and not self.caption().startswith("Globes Stop")

    def close(self):
        if self.steering:
            self.steering.kill()
            self.steering.wait()
        self._end()
        self.display.close()
        shutil.rmtree(self.home, ignore_errors=True)


class ToolkitWindow:
    """bench/toolkit_floor in a display of its own, focused, steered as a moving game is when
    keys is set, showing presents squares of a globe's size each frame."""

    def __init__(self, binary, keys=False, presents=0):
        self.display = Display()
        self.env = dict(os.environ, DISPLAY=self.display.name, QT_QPA_PLATFORM="xcb")
        self.env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        self.env.pop("QT_SCALE_FACTOR", None)
        self.process = subprocess.Popen([binary, "--presents", str(presents)], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pid = self.process.pid
        self.steering = None
        deadline = time.monotonic() + 30
        ids = []
        while not ids:
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError("toolkit_floor showed no window")
            time.sleep(0.1)
            ids = subprocess.run(["xdotool", "search", "--pid", str(self.pid), "--onlyvisible",
                                  "--name", "toolkit floor"], env=self.env, capture_output=True,
                                 text=True, timeout=30).stdout.split()
        subprocess.run(["xdotool", "windowfocus", "--sync", ids[0]], env=self.env,
                       capture_output=True, timeout=30)
        if keys:
            self.steering = subprocess.Popen(STEERING, env=self.env, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL)

    def close(self):
        if self.steering:
            self.steering.kill()
            self.steering.wait()
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.display.close()


class Floor:
    def __init__(self, binary):
        self.process = subprocess.Popen([binary, "--seconds", "100000"],
                                        stdout=subprocess.DEVNULL)
        self.pid = self.process.pid

    def close(self):
        self.process.kill()
        self.process.wait()


def spread(values):
    return "%.2f (%.2f-%.2f)" % (statistics.median(values), min(values), max(values))


CASES = {
    "standing": dict(scale=1),
    "moving": dict(scale=1, moving=True),
    "scale2": dict(scale=2),
    "scale3": dict(scale=3),
}


def cpu(args):
    need("Xvfb", "xdotool")
    cases = args.cases.split(",")
    binaries = {name: args.binary for name in cases}
    if args.against:
        # The same cases with another build of the program, in the same rounds.
        for name in list(cases):
            binaries[name + "@other"] = args.against
            cases.append(name + "@other")
    games = {}
    toolkit = {}
    floor = Floor(args.floor)
    try:
        if args.toolkit:
            toolkit = {"toolkit": ToolkitWindow(args.toolkit),
                       "toolkit+keys": ToolkitWindow(args.toolkit, keys=True),
                       "toolkit+presents": ToolkitWindow(args.toolkit,
                                                         presents=PRESENTED_SQUARES),
                       "toolkit+presents+keys": ToolkitWindow(
                           args.toolkit, keys=True, presents=PRESENTED_SQUARES)}
        for name in cases:
            games[name] = Game(binaries[name], **CASES[name.split("@")[0]])
        for game in games.values():
            game.begin()
        # Until the tenth globe has come everywhere.
        time.sleep(max(0.0, max(g.started for g in games.values()) + TENTH_GLOBE_S -
                       time.monotonic()))
        rounds = []
        for r in range(args.rounds):
            # Every case in the same stretch of time, as they all run all along: a ratio within a
            # round then holds whatever the machine's load does meanwhile.
            samples = {}
            for name in ["floor"] + cases + list(toolkit):
                pid = floor.pid if name == "floor" else (games.get(name) or toolkit[name]).pid
                samples[name] = Sample(pid)
                samples[name].start()
            time.sleep(args.seconds)
            figures = {name: sample.stop() for name, sample in samples.items()}
            for name, game in games.items():
                if not game.playing():
                    sys.exit("%s: the game ended (the runner met a globe?); run again" % name)
            rounds.append(figures)
            line = "round %d:" % (r + 1)
            for name, f in figures.items():
                line += " %s %.4f CPU-s/s %.0f wake-ups/s;" % (name, f["cpu"], f["wakes"])
            print(line, flush=True)
            if args.verbose:
                for name, f in figures.items():
                    print("   ", name, ", ".join("%s %.4f/%.0f" % (t, c, w)
                                                 for t, (c, w) in sorted(f["threads"].items())))
        print("median of %d rounds of %.0f s (spread):" % (args.rounds, args.seconds))
        for name in ["floor"] + cases + list(toolkit):
            print("  %-8s CPU-s/s %s, wake-ups/s %s" % (
                name, spread([r[name]["cpu"] * 1000 for r in rounds]).replace(" (", " ms/s ("),
                spread([r[name]["wakes"] for r in rounds])))
        for name in cases:
            print("  %s / floor: %s" % (name, spread([r[name]["cpu"] / r["floor"]["cpu"]
                                                     for r in rounds])))
        for name in cases:
            base, _, other = name.partition("@")
            standing = "standing" + ("@" + other if other else "")
            if base.startswith("scale") and standing in cases:
                print("  %s / %s: %s" % (name, standing, spread(
                    [r[name]["cpu"] / r[standing]["cpu"] for r in rounds])))
            if other and base in cases:
                print("  %s / %s: %s" % (base, name, spread(
                    [r[base]["cpu"] / r[name]["cpu"] for r in rounds])))
        # The toolkit's thread, where the presents and the input are handled: what the game adds
        # over the floor beyond its drawing threads.
        for name in cases:
            main = [r[name]["threads"].get("main", (0.0, 0.0)) for r in rounds]
            print("  %s main thread: CPU %s, wake-ups/s %s" % (
                name, spread([c * 1000 for c, _ in main]).replace(" (", " ms/s ("),
                spread([w for _, w in main])))
        pooled = {name: max(r[name]["pooled"] for r in rounds) for name in cases}
        print("  toolkit pool threads: " + ", ".join("%s %d" % kv for kv in pooled.items()))
        if toolkit:
            # What the steering keys cost: the game's moving over its standing, and the bare
            # window's with the keys over without them, each within a round.
            def added(busy, rest, thread=None):
                def cpu(f):
                    return f["threads"].get(thread, (0.0, 0.0))[0] if thread else f["cpu"]
                return spread([(cpu(r[busy]) - cpu(r[rest])) * 1000 for r in rounds])
            for thread in (None, "main", "QXcbEventQueue"):
                print("  the keys%s: game (moving - standing) %s ms/s, toolkit %s ms/s" % (
                    " on the " + thread + " thread" if thread else "",
                    added("moving", "standing", thread) if {"moving", "standing"} <= set(cases)
                    else "-", added("toolkit+keys", "toolkit", thread)))
            # What the presents cost: the game's main thread standing, where they are nearly all
            # it does, beside the bare window's showing as many squares of a globe's size a frame
            # as a standing game's present shows globes.
            if "standing" in cases:
                print("  the presents on the main thread: game standing %s ms/s, toolkit showing "
                      "%d squares a frame %s ms/s" % (
                          spread([r["standing"]["threads"].get("main", (0.0, 0.0))[0] * 1000
                                  for r in rounds]), PRESENTED_SQUARES,
                          spread([r["toolkit+presents"]["threads"].get("main", (0.0, 0.0))[0] *
                                  1000 for r in rounds])))
            # The least that a game in a window of this toolkit can cost: the floor's threads with
            # the bare window in place of the floor's presenter, showing as many squares a frame
            # as a standing game shows globes, and taking the keys or not.
            def least(window):
                return spread([(r["floor"]["cpu"] -
                                r["floor"]["threads"].get("presenter", (0.0, 0.0))[0] +
                                r[window]["cpu"]) / r["floor"]["cpu"] for r in rounds])
            print("  the least on this toolkit / floor: standing %s, moving %s" % (
                least("toolkit+presents"), least("toolkit+presents+keys")))
            if {"moving", "standing"} <= set(cases):
                print("  moving / floor with the toolkit's own cost of the keys taken off: " +
                      spread([(r["moving"]["cpu"] - r["toolkit+keys"]["cpu"] +
                               r["toolkit"]["cpu"]) / r["floor"]["cpu"] for r in rounds]))
    finally:
        for window in toolkit.values():
            window.close()
        floor.close()
        for game in games.values():
            game.close()


def holds(args):
    need("Xvfb", "xdotool")
    results = []
    for run in range(args.runs):
        trace = tempfile.mktemp(prefix="skelvor-bench-", suffix=".json")
        game = Game(args.binary, args=["--trace", trace])
        try:
            game.begin()
            time.sleep(max(0.0, game.started + TENTH_GLOBE_S + args.seconds - time.monotonic()))
            if not game.playing():
                sys.exit("the game ended while the runner stood")
        finally:
            game.close()
        with open(trace) as f:
            events = json.load(f)["traceEvents"]
        os.unlink(trace)
        names = {e["tid"]: e["args"]["name"] for e in events
                 if e.get("ph") == "M" and e.get("name") == "thread_name"}
        globe_starts = sorted(min(e["ts"] for e in events if e.get("tid") == tid and "ts" in e)
                              for tid, n in names.items() if n.startswith("globe"))
        if len(globe_starts) < GLOBES:
            sys.exit("only %d globes came" % len(globe_starts))
        since = globe_starts[GLOBES - 1]
        # A ring that no longer holds a thread's oldest events (the runner's, after 40 s) starts
        # the span at that thread's first step still kept, so that the runner's and the globes'
        # figures cover the same time; game_bench takes its standing game's holds alike.
        dropped = {e["tid"] for e in events if e.get("name") == "events dropped"}
        for tid in dropped & {tid for tid, n in names.items()
                              if n == "runner" or n.startswith("globe")}:
            since = max(since, min(e["ts"] for e in events
                                   if e.get("tid") == tid and e.get("name") == "draw"))
        runner, globe = [], []
        for e in events:
            if e.get("name") == "draw" and e.get("ph") == "X" and e["ts"] >= since:
                n = names.get(e["tid"], "")
                (runner if n == "runner" else globe if n.startswith("globe") else []).append(e["dur"])
        results.append((runner, globe))
        print("run %d: runner step hold median %.1f us, p99 %.1f us (%d steps); globe step hold "
              "median %.1f us, p99 %.1f us (%d steps)" % (
                  run + 1, percentile(runner, 0.5), percentile(runner, 0.99), len(runner),
                  percentile(globe, 0.5), percentile(globe, 0.99), len(globe)), flush=True)


def percentile(values, p):
    """The nearest rank at fraction p, bench/support/Percentile.h's rule."""
    values = sorted(values)
    if not values:
        return 0.0
    return values[min(len(values) - 1, int(p * (len(values) - 1) + 0.5))]


CYCLE_S = 3.1  # the tune's phrase, from one first note to the next


class SoundServer:
    """A PulseAudio server of its own with a null sink, as the README's benchmarks use."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="skelvor-bench-pulse-")
        self.address = "unix:" + os.path.join(self.dir, "native")
        env = dict(os.environ, HOME=self.dir, XDG_RUNTIME_DIR=self.dir)
        # Off the bench's session bus, where a server finds another one running and leaves.
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("DISPLAY", None)
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--disallow-exit=no", "-L", "module-null-sink sink_name=bench",
             "-L", "module-native-protocol-unix auth-anonymous=1 socket=" +
             os.path.join(self.dir, "native")], env=env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.pid = self.process.pid
        deadline = time.monotonic() + 20
        while subprocess.run(["pactl", "--server", self.address, "info"],
                             capture_output=True).returncode != 0:
            if time.monotonic() > deadline:
                raise RuntimeError("the sound server did not start")
            time.sleep(0.1)

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        shutil.rmtree(self.dir, ignore_errors=True)


def quiet_wakes(pid, seconds, step=0.1):
    """The process's wake-ups per second over seconds, and in its quietest quarter of
    step-long stretches (between the tune's notes)."""
    counts = []
    last = sum(s for _, _, s in task_times(pid).values())
    next_at = time.monotonic()
    for _ in range(int(seconds / step)):
        next_at += step
        time.sleep(max(0.0, next_at - time.monotonic()))
        now = sum(s for _, _, s in task_times(pid).values())
        counts.append(now - last)
        last = now
    quiet = sorted(counts)[:max(1, len(counts) // 4)]
    return sum(counts) / (len(counts) * step), sum(quiet) / (len(quiet) * step)


def sound(args):
    need("Xvfb", "xdotool", "pulseaudio", "pactl", "pacat")
    servers = {}
    apps = {}
    seconds = args.cycles * CYCLE_S
    try:
        for name in ("idle", "game", "pacat") + (("against",) if args.against else ()):
            servers[name] = SoundServer()
        apps["idle, synthesizer"] = Game(args.binary, env={
            "PULSE_SERVER": servers["idle"].address, "SKELVOR_MIDI_DEVICE": None})
        if args.against:
            apps["against, synthesizer"] = Game(args.against, env={
                "PULSE_SERVER": servers["against"].address, "SKELVOR_MIDI_DEVICE": None})
        apps["idle, no music"] = Game(args.binary)
        apps["game, synthesizer"] = Game(args.binary, env={
            "PULSE_SERVER": servers["game"].address, "SKELVOR_MIDI_DEVICE": None})
        apps["game, no music"] = Game(args.binary)
        for name, app in apps.items():
            if name.startswith("game"):
                app.begin()
        time.sleep(max(0.0, max(a.started for n, a in apps.items() if n.startswith("game")) +
                       TENTH_GLOBE_S - time.monotonic()))
        rounds = []
        for r in range(args.rounds):
            # Every program and server at once, and pacat beside them, so that the machine's
            # load is the same for all of them.
            f = {}
            samples = {name: Sample(app.pid) for name, app in apps.items()}
            heard = {name: Sample(server.pid) for name, server in servers.items()}
            for sample in list(samples.values()) + list(heard.values()):
                sample.start()
            frames = int(seconds * 22050)
            pacat = subprocess.Popen(
                "head -c %d /dev/zero | pacat --server %s --raw --format=s16le --rate=22050 "
                "--channels=2 --latency-msec=46" % (frames * 4, servers["pacat"].address),
                shell=True)
            f["server, tune", "wakes"], f["server, between notes", "wakes"] = \
                quiet_wakes(servers["idle"].pid, seconds)
            for name, sample in samples.items():
                f[name] = sample.stop()
            f["server, tune"] = heard["idle"].stop()
            if args.against:
                f["server, against"] = heard["against"].stop()
            if pacat.wait() != 0:
                sys.exit("pacat failed")
            f["server, pacat"] = heard["pacat"].stop()
            for name, app in apps.items():
                if name.startswith("game") and not app.playing():
                    sys.exit("%s: the game ended (the runner met a globe?); run again" % name)
            rounds.append(f)
            print("round %d: server with the tune %.4f CPU-s/s %.0f wake-ups/s (%.0f between "
                  "notes); with pacat %.4f CPU-s/s %.0f wake-ups/s; program: %s" % (
                      r + 1, f["server, tune"]["cpu"], f["server, tune"]["wakes"],
                      f["server, between notes", "wakes"], f["server, pacat"]["cpu"],
                      f["server, pacat"]["wakes"],
                      "; ".join("%s %.4f CPU-s/s %.0f wake-ups/s" % (n, f[n]["cpu"], f[n]["wakes"])
                                for n in apps)), flush=True)
        print("median of %d rounds of %.1f s (%d cycles of the tune), spread:" % (
            args.rounds, seconds, args.cycles))
        print("  sound server wake-ups/s: with the tune %s, between its notes %s, pacat %s" % (
            spread([f["server, tune"]["wakes"] for f in rounds]),
            spread([f["server, between notes", "wakes"] for f in rounds]),
            spread([f["server, pacat"]["wakes"] for f in rounds])))
        print("  sound server CPU ms/s: with the tune %s, pacat %s" % (
            spread([1000 * f["server, tune"]["cpu"] for f in rounds]),
            spread([1000 * f["server, pacat"]["cpu"] for f in rounds])))
        print("  tune / pacat, server wake-ups: %s, CPU: %s" % (
            spread([f["server, tune"]["wakes"] / f["server, pacat"]["wakes"] for f in rounds]),
            spread([f["server, tune"]["cpu"] / f["server, pacat"]["cpu"] for f in rounds])))
        for what in ("idle", "game"):
            print("  program, %s window: CPU ms/s with the synthesizer %s, without %s; "
                  "ratio %s" % (
                      what, spread([1000 * f[what + ", synthesizer"]["cpu"] for f in rounds]),
                      spread([1000 * f[what + ", no music"]["cpu"] for f in rounds]),
                      spread([f[what + ", synthesizer"]["cpu"] / f[what + ", no music"]["cpu"]
                              for f in rounds])))
        print("  program, idle window: wake-ups/s with the synthesizer %s, without %s" % (
            spread([f["idle, synthesizer"]["wakes"] for f in rounds]),
            spread([f["idle, no music"]["wakes"] for f in rounds])))
        # The synthesizer writes a note whose run it kept on the thread that sends it: what the
        # music thread spends beyond its poll belongs to the synthesizer too.
        print("  program, idle window: music thread CPU ms/s with the synthesizer %s, without %s" % (
            spread([1000 * f["idle, synthesizer"]["threads"].get("music", [0, 0])[0]
                    for f in rounds]),
            spread([1000 * f["idle, no music"]["threads"].get("music", [0, 0])[0]
                    for f in rounds])))
        print("  program, idle window: synthesizer thread CPU ms/s %s, wake-ups/s %s" % (
            spread([1000 * f["idle, synthesizer"]["threads"].get("synthesizer", [0, 0])[0]
                    for f in rounds]),
            spread([f["idle, synthesizer"]["threads"].get("synthesizer", [0, 0])[1]
                    for f in rounds])))
        if args.against:
            print("  against %s, idle window: CPU ms/s with the synthesizer %s; ratio to this "
                  "build's without %s; synthesizer thread CPU ms/s %s, wake-ups/s %s" % (
                      args.against,
                      spread([1000 * f["against, synthesizer"]["cpu"] for f in rounds]),
                      spread([f["against, synthesizer"]["cpu"] / f["idle, no music"]["cpu"]
                              for f in rounds]),
                      spread([1000 * f["against, synthesizer"]["threads"].get(
                          "synthesizer", [0, 0])[0] for f in rounds]),
                      spread([f["against, synthesizer"]["threads"].get("synthesizer", [0, 0])[1]
                              for f in rounds])))
            print("  against %s, its sound server: CPU ms/s %s, wake-ups/s %s" % (
                args.against, spread([1000 * f["server, against"]["cpu"] for f in rounds]),
                spread([f["server, against"]["wakes"] for f in rounds])))
    finally:
        for app in apps.values():
            app.close()
        for server in servers.values():
            server.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="what", required=True)
    p = sub.add_parser("cpu")
    p.add_argument("--binary", required=True)
    p.add_argument("--floor", required=True)
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--seconds", type=float, default=10)
    p.add_argument("--cases", default="standing,moving,scale2,scale3")
    p.add_argument("--against", help="another build of the program, timed in the same rounds")
    p.add_argument("--toolkit", help="bench/toolkit_floor, timed at rest and under the keys")
    p.add_argument("--verbose", action="store_true")
    p = sub.add_parser("sound")
    p.add_argument("--binary", required=True)
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--cycles", type=int, default=2)
    p.add_argument("--against", help="another build of the program, timed in the same rounds")
    p = sub.add_parser("holds")
    p.add_argument("--binary", required=True)
    p.add_argument("--seconds", type=float, default=60)
    p.add_argument("--runs", type=int, default=1)
    args = parser.parse_args()
    # Killed, it still takes down what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    # A session bus of the bench's own, which the programs' toolkit finds (without one it would
    # start a bus of its own for each display).
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, text=True)
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    try:
        {"cpu": cpu, "holds": holds, "sound": sound}[args.what](args)
    finally:
        bus.terminate()
        bus.wait()


if __name__ == "__main__":
    main()
