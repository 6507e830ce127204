#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""Plots the runner's steps per second over time at each of the seven priority levels, without
and with contention for the CPU, from traces of real games (build/bench/priority_bench), and
prints a Markdown table of what each level does to the runner and the globes.

    tools/plot-priorities.py [--bench build/bench/priority_bench] [--seconds 10]
                             [--contention "--cpus 0 --load 8"] [--traces DIR]
                             [--out docs/priorities.png] [--replot]

--replot draws from the traces already in DIR instead of running the games again.
Needs Debian's python3-matplotlib.
"""

import argparse
import json
import os
import shlex
import subprocess
import sys

LEVELS = [
    "THREAD_PRIORITY_TIME_CRITICAL",
    "THREAD_PRIORITY_HIGHEST",
    "THREAD_PRIORITY_ABOVE_NORMAL",
    "THREAD_PRIORITY_NORMAL",
    "THREAD_PRIORITY_BELOW_NORMAL",
    "THREAD_PRIORITY_LOWEST",
    "THREAD_PRIORITY_IDLE",
]
BIN_S = 0.5


def trace_path(traces, condition, level):
    return os.path.join(traces, f"{condition}-{level}.json")


def run(bench, seconds, extra, path, level):
    cmd = [bench, "--level", level, "--seconds", str(seconds), "--trace", path] + extra
    env = dict(os.environ, SKELVOR_MIDI_DEVICE="none", QT_QPA_PLATFORM="offscreen")
    out = subprocess.run(cmd, env=env, check=True, capture_output=True, text=True).stdout
    print("  " + out.strip(), file=sys.stderr)


def read_trace(path):
    """When the game started (s), and the start times (s) of each drawing thread's locked
    draws, by thread name."""
    with open(path, encoding="utf-8") as f:
        events = json.load(f)["traceEvents"]
    names = {e["tid"]: e["args"]["name"] for e in events if e["name"] == "thread_name"}
    draws = {name: [] for name in names.values() if name == "runner" or name.startswith("globe ")}
    start = None
    for e in events:
        if e["ph"] == "X" and e["name"] == "draw":
            draws.setdefault(names.get(e["tid"], str(e["tid"])), []).append(e["ts"] / 1e6)
        elif e["name"] == "WM_COMMAND" and start is None:
            start = e["ts"] / 1e6 # Start, the game's first command
    return start or 0.0, draws


def rate(times, start, end):
    return sum(start <= t < end for t in times) / (end - start) if end > start else 0.0


def series(times, start, end):
    """Steps per second in bins of BIN_S from start to end."""
    xs, ys = [], []
    t = start
    while t + BIN_S <= end + 1e-9:
        xs.append(t - start + BIN_S / 2)
        ys.append(rate(times, t, t + BIN_S))
        t += BIN_S
    return xs, ys


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", default="build/bench/priority_bench")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--contention", default="--cpus 0 --load 8")
    parser.add_argument("--traces", default="build/priority-traces")
    parser.add_argument("--out", default="docs/priorities.png")
    parser.add_argument("--replot", action="store_true")
    args = parser.parse_args()

    conditions = [("free", [], "no contention"),
                  ("contended", shlex.split(args.contention), args.contention)]
    os.makedirs(args.traces, exist_ok=True)
    if not args.replot:
        for condition, extra, label in conditions:
            print(f"{label}:", file=sys.stderr)
            for level in LEVELS:
                run(args.bench, args.seconds, extra, trace_path(args.traces, condition, level),
                    level)

    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, axes = plt.subplots(1, 2, figsize=(12, 4.5), sharey=True)
    table = {}
    for ax, (condition, _, label) in zip(axes, conditions):
        for level in LEVELS:
            start, draws = read_trace(trace_path(args.traces, condition, level))
            runner = draws.get("runner", [])
            globes = [t for name, ts in draws.items() if name.startswith("globe ") for t in ts]
            count = sum(1 for name in draws if name.startswith("globe "))
            # The runner's delay falls from 50 ms to its 5 ms floor over its first 45 steps:
            # the rates in the table leave the first two seconds out.
            end = start + args.seconds
            xs, ys = series(runner, start, end)
            ax.plot(xs, ys, label=level.replace("THREAD_PRIORITY_", ""), linewidth=1.4)
            table.setdefault(level, {})[condition] = (
                rate(runner, start + 2, end),
                rate(globes, start + 2, end) / count if count else 0.0,
            )
        ax.set_title(f"the runner, 8 globes at its level: {label}", fontsize=10)
        ax.set_ylim(bottom=0)
        ax.set_xlabel("seconds into the game")
        ax.grid(True, alpha=0.3)
    axes[0].set_ylabel("steps per second (0.5 s bins)")
    axes[1].legend(loc="center right", fontsize=8)
    fig.tight_layout()
    os.makedirs(os.path.dirname(args.out) or ".", exist_ok=True)
    fig.savefig(args.out, dpi=110)
    print(f"wrote {args.out}", file=sys.stderr)

    print("| Level | runner steps/s | globe frames/s | runner steps/s, "
          f"`{args.contention}` | globe frames/s, `{args.contention}` |")
    print("|---|---|---|---|---|")
    for level in LEVELS:
        free = table.get(level, {}).get("free", (0, 0))
        busy = table.get(level, {}).get("contended", (0, 0))
        print(f"| {level} | {free[0]:.0f} | {free[1]:.1f} | {busy[0]:.0f} | {busy[1]:.1f} |")


if __name__ == "__main__":
    main()
