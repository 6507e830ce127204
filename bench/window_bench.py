#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""The real program in a real X window (Xvfb), measured from outside the process.

    window_bench.py cpu   --binary B --floor F [--rounds R] [--seconds S] [--cases LIST] [--against B2]
                          [--toolkit T]
    window_bench.py holds --binary B [--seconds S] [--runs N] [--steered] [--watch]
    window_bench.py stop  --binary B [--seconds S] [--rounds R] [--against B2]
    window_bench.py keys  --binary B --toolkit T [--rounds R] [--keys K] [--against B2]
    window_bench.py sound --binary B [--rounds R] [--cycles C] [--against B2]
    window_bench.py first-note --binary B [--rounds R] [--against B2]...

cpu: games with 10 globes and the runner at its fastest delay, standing or moving back and forth,
at scales 1, 2 and 3 (QT_SCALE_FACTOR), no music, and (cases "watching" and "traced", not by
default) standing with --watch's threads window open, or traced to a file written at exit, each
in an X server of its own, against floor_bench: every case is warmed up at once (the tenth globe comes after 50 s), then each round
times every case in the same S seconds, as all of them run all along. Prints each case's CPU seconds
per wall second (every thread of the process, from /proc/PID/task/*/schedstat), its wake-ups per
second, and its ratio to the floor or to scale 1 in the same round, then the main thread's own
CPU and wake-ups (the presents and the input); the median of the rounds with their spread.
--toolkit times the toolkit's own floor (bench/toolkit_floor: a bare window with a frame timer that
does nothing) at rest, under the same steering keys, and showing three squares of a globe's size a
frame as a standing game's present does, with and without the keys, in the same rounds. It prints
what the keys cost it beside what they add to the game (moving over standing), what its presents
cost beside the standing game's main thread, and the least a game in a window of this toolkit can
cost: the floor with the bare window in place of the floor's presenter thread. Every case is
printed also counted with its X server's CPU (each window has an X server of its own), and the
floor, which has none, with the X server of the bare window that shows three squares a frame; the
ratios to the floor and to scale 1 are printed counted too, and beside a scale's the X server of
the bare window showing the same squares at that scale against scale 1.

holds: a game of 10 globes with the runner standing at its fastest delay, played under --trace
(and with --watch, with the threads window open) for S seconds (60) after the tenth globe came; prints the median and 99th percentile of the
runner's and the globes' lock holds (the trace's `draw` events) from then on. The trace keeps a
thread's newest 32,768 events, the runner's last 40 s: the span starts where every drawing
thread's steps are still kept. --steered steers the runner back and forth as cpu's moving case
does, so that its steps move the dot. game_bench's standing game line is taken the same way.

keys: how long an arrow key takes to show, as a player sees it: a game of 10 globes with the
runner standing at its fastest delay, and bench/toolkit_floor --dot (a bare window whose key moves
a 2x2 dot of the runner's colour through the toolkit's own update) beside it, each in an X server
of its own. Each key is sent by XTest from a connection of the bench's own, which then reads a
12x2 strip beside the dot, on the side the key moves it to, with XGetImage until a pixel of the
dot's colour shows there: the time from the key to that pixel. The game's runner, which the key
set going, is stopped again by the opposite key before the next one. Keys go to the two windows
in turns, right and left by turns; each round prints both windows' median and 95th percentile,
then the median of the rounds with their spread and the figures of all keys together. --against
times another build's game in the same rounds.

stop: what a stop costs as a game ends: games of 10 globes with the runner standing, one with
--trace and one without (and another build's with --trace where --against names one), stopped
from the menu by XTest S seconds (75) after their start, one after the other. Prints each one's
RSS before the stop, its peak from then until the trace file has been replaced (the kernel's
high-water mark, set back to the RSS at the stop through /proc/PID/clear_refs), the file's size,
and the time from the stop's key until the game-over box is mapped; then medians of the rounds,
each in programs started anew.

sound: the built-in synthesizer on a private PulseAudio server with a null sink. Prints the
server's CPU and wake-ups while the program's tune plays and while it stands between notes,
against pacat playing silence of the tune's length at the same latency, and the program's own
CPU with the synthesizer and with SKELVOR_MIDI_DEVICE=none, in an idle window and in a standing
game. Each round times them all at once, in the same stretch of time, so that the ratios hold
whatever the machine's load does. --against times another build's idle window with the
synthesizer (and its sound server) in the same rounds.

first-note: how soon the music starts: the program started anew in each round, on a private
PulseAudio server with a null sink of its build's own, whose monitor is recorded at 20 ms (the
recording's clock then follows the bench's to within a few milliseconds); prints the time from
the program's start until its first note is heard, and from its window mapped (as xdotool finds
it, a tenth of a second at worst late) to the note. The sink runs at the recorder's 20 ms, so the
figure is the program's own latency with a sink of 20 ms. Each --against build is started in
the same rounds, in turns.
"""

import argparse
import array
import ctypes
import json
import os
import random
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
        self.launched = time.monotonic()
        self.process = subprocess.Popen(self.command, env=self.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True)
        self.pid = self.process.pid
        self.window = self._wait_for_window()
        self.mapped = time.monotonic()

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
                name = self.xdotool("getwindowname", wid).strip()
                # The game's own window, not --watch's window beside it.
                if "Qt Selection Owner" not in name and name != "Skelvor threads":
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

    def __init__(self, binary, keys=False, presents=0, dot=False, scale=1):
        self.display = Display()
        self.env = dict(os.environ, DISPLAY=self.display.name, QT_QPA_PLATFORM="xcb")
        self.env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        self.env.pop("QT_SCALE_FACTOR", None)
        if scale != 1:
            self.env["QT_SCALE_FACTOR"] = str(scale)
        self.process = subprocess.Popen([binary, "--presents", str(presents)] +
                                        (["--dot"] if dot else []), env=self.env,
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
        self.window = ids[0]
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
    # Standing, with the threads window open beside the game.
    "watching": dict(scale=1, args=["--watch"]),
    # Standing and traced, the trace written only when the program ends: what the window's
    # trace costs the drawing threads, without the window.
    "traced": dict(scale=1, args=["--trace", os.path.join(tempfile.gettempdir(),
                                                          "window-bench-traced.json")]),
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
        if not args.toolkit:
            # The floor counted with an X server needs the bare window's.
            args.toolkit = os.path.join(os.path.dirname(args.floor), "toolkit_floor")
        if args.toolkit:
            toolkit = {"toolkit": ToolkitWindow(args.toolkit),
                       "toolkit+keys": ToolkitWindow(args.toolkit, keys=True),
                       "toolkit+presents": ToolkitWindow(args.toolkit,
                                                         presents=PRESENTED_SQUARES),
                       "toolkit+presents+keys": ToolkitWindow(
                           args.toolkit, keys=True, presents=PRESENTED_SQUARES)}
            # The same squares at the scales timed, for what the X server spends on their pixels.
            for name in cases:
                scale = CASES[name.split("@")[0]]["scale"]
                if scale != 1 and "toolkit+presents@scale%d" % scale not in toolkit:
                    toolkit["toolkit+presents@scale%d" % scale] = ToolkitWindow(
                        args.toolkit, presents=PRESENTED_SQUARES, scale=scale)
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
                if name != "floor":
                    # Each window's X server is its own: what it spends is that window's.
                    server = (games.get(name) or toolkit[name]).display.process.pid
                    samples[name + " X"] = Sample(server)
                    samples[name + " X"].start()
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
            if (base.startswith("scale") or base in ("watching", "traced")) and standing in cases:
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
        # Counted with the X server, which the floor has none of: each case with its own X
        # server, the floor with the bare window's showing as many squares a frame as a standing
        # game's present shows globes (toolkit+presents), in place of none.
        def server(name):
            return "toolkit+presents X" if name == "floor" else name + " X"

        def counted(r, name):
            return r[name]["cpu"] + r[server(name)]["cpu"]
        print("  counted with its X server, CPU ms/s: the program's + the X server's = both")
        for name in ["floor"] + cases + list(toolkit):
            print("    %-8s %s + %s = %s" % (
                name, spread([r[name]["cpu"] * 1000 for r in rounds]),
                spread([r[server(name)]["cpu"] * 1000 for r in rounds]),
                spread([counted(r, name) * 1000 for r in rounds])))
        for name in cases:
            print("  %s / floor, counted: %s" % (name, spread([counted(r, name) / counted(
                r, "floor") for r in rounds])))
        for name in cases:
            base, _, other = name.partition("@")
            standing = "standing" + ("@" + other if other else "")
            if base.startswith("scale") and standing in cases:
                print("  %s / %s, counted: %s; the X servers alone: %s" % (
                    name, standing, spread([counted(r, name) / counted(r, standing)
                                            for r in rounds]),
                    spread([r[server(name)]["cpu"] / r[server(standing)]["cpu"]
                            for r in rounds])))
                bare = "toolkit+presents@" + base
                if bare in toolkit:
                    print("    the bare window's X server showing %d squares a frame at %s / at "
                          "scale 1: %s (%s ms/s against %s)" % (
                              PRESENTED_SQUARES, base, spread(
                                  [r[bare + " X"]["cpu"] / r["toolkit+presents X"]["cpu"]
                                   for r in rounds]),
                              spread([r[bare + " X"]["cpu"] * 1000 for r in rounds]),
                              spread([r["toolkit+presents X"]["cpu"] * 1000 for r in rounds])))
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
        game = Game(args.binary, moving=args.steered,
                    args=["--trace", trace] + (["--watch"] if args.watch else []))
        try:
            game.begin()
            time.sleep(max(0.0, game.started + TENTH_GLOBE_S + args.seconds - time.monotonic()))
            if not game.playing():
                sys.exit("the game ended while the runner %s" % (
                    "was steered" if args.steered else "stood"))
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


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class XConnection:
    """The bench's own connection to a display: keys sent by XTest, and a window's pixels read
    back with XGetImage, as 32-bit pixels in rows."""

    ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)

    def __init__(self, name):
        self.x = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        x = self.x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XGetImage.restype = ctypes.POINTER(XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        # A read outside the window (it moved, it went) is an error to report, not the end of
        # the bench, which Xlib's own handler would make it.
        self.failed = False

        def failed(display, event):
            self.failed = True
            return 0
        self.handler = self.ERROR_HANDLER(failed)
        x.XSetErrorHandler(self.handler)
        self.display = x.XOpenDisplay(name.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + name)

    def key(self, name, press):
        code = self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1 if press else 0, 0)
        self.x.XFlush(self.display)

    def pixels(self, window, left, top, width, height):
        """The rectangle's pixels as rows of 32-bit values, or None where it cannot be read."""
        image = self.x.XGetImage(self.display, window, left, top, width, height, 0xFFFFFFFF, 2)
        if not image:
            return None
        try:
            i = image.contents
            if i.bits_per_pixel != 32:
                sys.exit("needs a display of 32-bit pixels")
            data = ctypes.string_at(i.data, i.bytes_per_line * height)
            return [array.array("I", data[y * i.bytes_per_line:y * i.bytes_per_line + width * 4])
                    for y in range(height)]
        finally:
            self.x.XDestroyImage(image)

    def close(self):
        self.x.XCloseDisplay(self.display)


DOT_PIXEL = 0x0000FF  # the runner's colour (blue) as the display's pixel
STRIP = (12, 2)       # what is read beside the dot, on the side a key moves it to
SEARCH = 40           # how far from where it was the dot is looked for


def find_dot(connection, window, size, near):
    """Where a 2x2 dot of the runner's colour lies in the window with nothing of its colour
    around it, nearest to near: (x, y) of its top left pixel, or None."""
    left = max(0, near[0] - SEARCH) if near else 0
    top = max(0, near[1] - SEARCH) if near else 0
    right = min(size[0], near[0] + SEARCH) if near else size[0]
    bottom = min(size[1], near[1] + SEARCH) if near else size[1]
    rows = connection.pixels(window, left, top, right - left, bottom - top)
    if rows is None:
        return None

    def dot(x, y):
        return 0 <= y < len(rows) and 0 <= x < len(rows[y]) and rows[y][x] & 0xFFFFFF == DOT_PIXEL
    found = []
    for y in range(len(rows) - 1):
        for x in range(len(rows[y]) - 1):
            if not (dot(x, y) and dot(x + 1, y) and dot(x, y + 1) and dot(x + 1, y + 1)):
                continue
            ring = [(x + dx, y + dy) for dx in range(-1, 3) for dy in range(-1, 3)
                    if not (0 <= dx <= 1 and 0 <= dy <= 1)]
            if not any(dot(rx, ry) for rx, ry in ring):
                found.append((left + x, top + y))
    if not found:
        return None
    target = near or (size[0] // 2, size[1] // 2)
    return min(found, key=lambda p: (p[0] - target[0]) ** 2 + (p[1] - target[1]) ** 2)


class KeyTarget:
    """A window whose dot the keys move, seen through a connection of the bench's own; stop
    says whether the key opposite to one that set the dot going stops it again (the game's
    runner) or only moves it back (the bare window's dot, which each key moves once)."""

    def __init__(self, name, display, window, size, near, stop):
        self.name = name
        self.connection = XConnection(display)
        self.window = int(window)
        self.size = size
        self.stop = stop
        self.at = find_dot(self.connection, self.window, size, None)
        if self.at is None:
            sys.exit("%s: no dot of the runner's colour in the window" % name)
        self.times = []

    def press(self, key):
        self.connection.key(key, True)
        self.connection.key(key, False)

    def measure(self, key, timeout=0.25):
        """Sends key and returns the ms until a pixel of the dot's colour showed beside the dot
        on its side, or None where none did within timeout."""
        at = find_dot(self.connection, self.window, self.size, self.at) or find_dot(
            self.connection, self.window, self.size, None)
        if at is None:
            return None
        self.at = at
        step = 2 if key == "Right" else -STRIP[0]
        strip = (at[0] + step, at[1], STRIP[0], STRIP[1])
        if strip[0] < 0 or strip[0] + STRIP[0] > self.size[0]:
            return None
        # A key is sent at no particular moment of the program's frames.
        time.sleep(random.uniform(0.005, 0.030))
        self.connection.key(key, True)
        sent = time.perf_counter()
        shown = None
        while shown is None and time.perf_counter() - sent < timeout:
            rows = self.connection.pixels(self.window, *strip)
            if rows and any(p & 0xFFFFFF == DOT_PIXEL for row in rows for p in row):
                shown = (time.perf_counter() - sent) * 1000
        self.connection.key(key, False)
        if self.stop:
            # A few steps on, then the opposite key stops the runner where it is.
            time.sleep(0.010)
            self.press("Left" if key == "Right" else "Right")
            time.sleep(0.040)
        return shown

    def close(self):
        self.connection.close()


def keys(args):
    need("Xvfb", "xdotool")
    games = {"game": Game(args.binary)}
    if args.against:
        games["game@other"] = Game(args.against)
    window = ToolkitWindow(args.toolkit, dot=True)
    targets = []
    try:
        for game in games.values():
            game.begin()
        time.sleep(max(0.0, max(g.started for g in games.values()) + TENTH_GLOBE_S -
                       time.monotonic()))
        for name, game in games.items():
            if not game.playing():
                sys.exit("%s ended before the tenth globe came; run again" % name)
            geometry = dict(line.split("=", 1) for line in game.xdotool(
                "getwindowgeometry", "--shell", game.window).split())
            size = (int(geometry["WIDTH"]), int(geometry["HEIGHT"]))
            targets.append(KeyTarget(name, game.display.name, game.window, size, None, True))
        targets.append(KeyTarget("bare window", window.display.name, window.window, FIELD, None,
                                 False))
        rounds = []
        for r in range(args.rounds):
            times = {t.name: [] for t in targets}
            missed = {t.name: 0 for t in targets}
            for k in range(args.keys):
                key = "Right" if k % 2 == 0 else "Left"
                for t in (targets if k % 4 < 2 else targets[::-1]):
                    shown = t.measure(key)
                    if shown is None:
                        missed[t.name] += 1
                    else:
                        times[t.name].append(shown)
            for name, game in games.items():
                if not game.playing():
                    sys.exit("%s ended (the runner met a globe?); run again" % name)
            rounds.append(times)
            if args.verbose:
                for name, v in times.items():
                    print("   ", name, " ".join("%.1f" % t for t in sorted(v)))
            print("round %d: " % (r + 1) + "; ".join(
                "%s median %.2f ms, p95 %.2f ms (%d keys, %d not seen)" % (
                    name, percentile(v, 0.5), percentile(v, 0.95), len(v), missed[name])
                for name, v in times.items()), flush=True)
        print("median of %d rounds of %d keys each (spread):" % (args.rounds, args.keys))
        for t in targets:
            print("  %s: median %s ms, p95 %s ms; all %d keys: median %.2f ms, p95 %.2f ms, "
                  "max %.2f ms" % (
                      t.name, spread([percentile(r[t.name], 0.5) for r in rounds]),
                      spread([percentile(r[t.name], 0.95) for r in rounds]),
                      sum(len(r[t.name]) for r in rounds),
                      percentile([v for r in rounds for v in r[t.name]], 0.5),
                      percentile([v for r in rounds for v in r[t.name]], 0.95),
                      max(v for r in rounds for v in r[t.name])))
    finally:
        for t in targets:
            t.close()
        window.close()
        for game in games.values():
            game.close()


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


def shown_windows(connection):
    """The top-level windows of the display that are mapped now."""
    x = connection.x
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                       ctypes.POINTER(XWindowAttributes)]
    x.XFree.argtypes = [ctypes.c_void_p]
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children = ctypes.POINTER(ctypes.c_ulong)()
    count = ctypes.c_uint()
    if not x.XQueryTree(connection.display, x.XDefaultRootWindow(connection.display),
                        ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                        ctypes.byref(count)):
        return set()
    shown = set()
    attributes = XWindowAttributes()
    for i in range(count.value):
        if (x.XGetWindowAttributes(connection.display, children[i], ctypes.byref(attributes))
                and attributes.map_state == 2):  # IsViewable
            shown.add(children[i])
    if children:
        x.XFree(children)
    return shown


def memory(pid):
    """The process's resident set now and at its peak since the peak was last reset, in kB."""
    with open("/proc/%d/status" % pid) as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    return int(fields["VmRSS"].split()[0]), int(fields["VmHWM"].split()[0])


def stop(args):
    need("Xvfb", "xdotool")
    builds = {"traced": (args.binary, True), "untraced": (args.binary, False)}
    if args.against:
        builds["traced@other"] = (args.against, True)
    rounds = []
    for r in range(args.rounds):
        games, traces = {}, {}
        try:
            for name, (binary, traced) in builds.items():
                if traced:
                    traces[name] = tempfile.mktemp(prefix="skelvor-bench-", suffix=".json")
                games[name] = Game(binary, args=["--trace", traces[name]] if traced else [])
            for game in games.values():
                game.begin()
            figures = {}
            order = list(games) if r % 2 == 0 else list(games)[::-1]
            for name in order:
                game = games[name]
                time.sleep(max(0.0, game.started + args.seconds - time.monotonic()))
                if not game.playing():
                    print("%s: the game ended before its stop (the runner met a globe)" % name,
                          file=sys.stderr, flush=True)
                    continue
                connection = XConnection(game.display.name)
                before_windows = shown_windows(connection)
                trace = traces.get(name)
                before_file = os.stat(trace).st_ino if trace and os.path.exists(trace) else None
                rss, _ = memory(game.pid)
                # The peak from now on: the kernel's high-water mark set back to the RSS now.
                with open("/proc/%d/clear_refs" % game.pid, "w") as f:
                    f.write("5")
                connection.key("Alt_L", True)
                connection.key("s", True)
                sent = time.perf_counter()
                connection.key("s", False)
                connection.key("Alt_L", False)
                box = None
                while box is None and time.perf_counter() - sent < 10:
                    if shown_windows(connection) - before_windows:
                        box = (time.perf_counter() - sent) * 1000
                written = None
                while trace and time.perf_counter() - sent < 60:
                    if os.path.exists(trace) and os.stat(trace).st_ino != before_file:
                        written = (time.perf_counter() - sent) * 1000
                        break
                    time.sleep(0.002)
                time.sleep(0.2)
                _, peak = memory(game.pid)
                size = os.path.getsize(trace) / 1024 if trace and written else 0
                figures[name] = {"rss": rss, "peak": peak, "size": size, "box": box,
                                 "written": written}
                connection.close()
                print("round %d, %s: RSS before the stop %.1f MB, peak while it wrote %.1f MB "
                      "(+%.1f MB)%s; the box after %s ms%s" % (
                          r + 1, name, rss / 1024, peak / 1024, (peak - rss) / 1024,
                          ", file %.1f MB, added / file %.2f" % (size / 1024, (peak - rss) / size)
                          if size else "", "%.1f" % box if box is not None else "never",
                          ", the file after %.0f ms" % written if written else ""), flush=True)
            rounds.append(figures)
        finally:
            for game in games.values():
                game.close()
            for trace in traces.values():
                if os.path.exists(trace):
                    os.unlink(trace)
    print("median of %d rounds, stopped %.0f s after the start (spread):" % (
        args.rounds, args.seconds))
    for name in builds:
        got = [f[name] for f in rounds if name in f]
        if not got:
            continue
        line = "  %s: peak - RSS before %s MB, the box %s ms" % (
            name, spread([(g["peak"] - g["rss"]) / 1024 for g in got]),
            spread([g["box"] for g in got if g["box"] is not None] or [0]))
        if builds[name][1]:
            line += ", file %s MB, (peak - RSS before) / file %s" % (
                spread([g["size"] / 1024 for g in got if g["size"]] or [0]),
                spread([(g["peak"] - g["rss"]) / g["size"] for g in got if g["size"]] or [0]))
        print(line)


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


class MonitorRecording:
    """The sink's monitor of a SoundServer recorded at 20 ms, 16-bit mono at RATE, with the
    sample that the bench's clock gives."""

    RATE = 8000
    LOUD = 1000  # out of 32767: a note, not the noise floor

    def __init__(self, server):
        self.path = os.path.join(server.dir, "monitor.raw")
        self.file = open(self.path, "wb")
        self.process = subprocess.Popen(
            ["parec", "--server", server.address, "-d", "bench.monitor", "--format=s16le",
             "--rate=%d" % self.RATE, "--channels=1", "--raw", "--latency-msec=20"],
            stdout=self.file, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while os.path.getsize(self.path) < self.RATE:
            if time.monotonic() > deadline:
                raise RuntimeError("the recorder delivers nothing")
            time.sleep(0.05)
        self.offset = 0.0

    def calibrate(self):
        """The recorder delivers in pieces: the freshest of many looks at the file's length
        gives the sample that the clock's time 0 would be."""
        best = None
        for _ in range(60):
            now = time.monotonic()
            offset = os.path.getsize(self.path) // 2 - now * self.RATE
            best = offset if best is None else max(best, offset)
            time.sleep(0.005)
        self.offset = best

    def first_loud(self, since, within):
        """Seconds from the bench's time since to the first loud sample, looked for until the
        recording holds `within` seconds after it; None if none came."""
        start = int(self.offset + since * self.RATE)
        deadline = time.monotonic() + within + 30
        while os.path.getsize(self.path) // 2 < start + within * self.RATE:
            if time.monotonic() > deadline:
                return None
            time.sleep(0.05)
        with open(self.path, "rb") as f:
            f.seek(2 * start)
            samples = array.array("h", f.read(int(2 * within * self.RATE)))
        for i, value in enumerate(samples):
            if abs(value) > self.LOUD:
                return i / self.RATE
        return None

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        self.file.close()


def first_note(args):
    need("Xvfb", "xdotool", "pulseaudio", "pactl", "parec")
    builds = [args.binary] + (args.against or [])
    servers = {}
    recordings = {}
    got = {binary: {"start": [], "mapped": []} for binary in builds}
    try:
        for binary in builds:
            servers[binary] = SoundServer()
            recordings[binary] = MonitorRecording(servers[binary])
        for r in range(args.rounds):
            # In turns, each build first in a round of its own.
            order = builds[r % len(builds):] + builds[:r % len(builds)]
            line = []
            for binary in order:
                recording = recordings[binary]
                recording.calibrate()
                game = Game(binary, env={"PULSE_SERVER": servers[binary].address,
                                         "SKELVOR_MIDI_DEVICE": None})
                try:
                    heard = recording.first_loud(game.launched, 3.0)
                finally:
                    game.close()
                if heard is None:
                    sys.exit("%s: no note heard within 3 s of its start" % binary)
                got[binary]["start"].append(1000 * heard)
                got[binary]["mapped"].append(1000 * (game.launched + heard - game.mapped))
                line.append("%s %.0f ms (%.0f after the window)" % (
                    binary, 1000 * heard, got[binary]["mapped"][-1]))
            print("round %d: first note heard after the start: %s" % (r + 1, "; ".join(line)),
                  flush=True)
        print("median of %d rounds, spread:" % args.rounds)
        for binary in builds:
            print("  %s: first note %s ms after the program's start, %s ms after its window "
                  "was found mapped" % (binary, spread(got[binary]["start"]),
                                        spread(got[binary]["mapped"])))
    finally:
        for recording in recordings.values():
            recording.close()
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
    p.add_argument("--toolkit", help="bench/toolkit_floor, timed at rest and under the keys "
                   "(the one beside --floor where not given)")
    p.add_argument("--verbose", action="store_true")
    p = sub.add_parser("sound")
    p.add_argument("--binary", required=True)
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--cycles", type=int, default=2)
    p.add_argument("--against", help="another build of the program, timed in the same rounds")
    p = sub.add_parser("first-note")
    p.add_argument("--binary", required=True)
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--against", action="append",
                   help="another build of the program, started in the same rounds (repeatable)")
    p = sub.add_parser("keys")
    p.add_argument("--binary", required=True)
    p.add_argument("--toolkit", required=True, help="bench/toolkit_floor, shown with --dot")
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--keys", type=int, default=30)
    p.add_argument("--against", help="another build of the program, timed in the same rounds")
    p.add_argument("--verbose", action="store_true", help="each round's times, in order")
    p = sub.add_parser("stop")
    p.add_argument("--binary", required=True)
    p.add_argument("--seconds", type=float, default=75)
    p.add_argument("--rounds", type=int, default=3)
    p.add_argument("--against", help="another build of the program, traced, in the same rounds")
    p = sub.add_parser("holds")
    p.add_argument("--binary", required=True)
    p.add_argument("--seconds", type=float, default=60)
    p.add_argument("--runs", type=int, default=1)
    p.add_argument("--steered", action="store_true",
                   help="the runner steered back and forth as in cpu's moving case")
    p.add_argument("--watch", action="store_true", help="with the threads window open")
    args = parser.parse_args()
    # Killed, it still takes down what it started.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    # A session bus of the bench's own, which the programs' toolkit finds (without one it would
    # start a bus of its own for each display).
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, text=True)
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    try:
        {"cpu": cpu, "holds": holds, "keys": keys, "sound": sound, "stop": stop,
         "first-note": first_note}[args.what](args)
    finally:
        bus.terminate()
        bus.wait()


if __name__ == "__main__":
    main()
