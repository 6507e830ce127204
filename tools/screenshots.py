#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""Makes the pictures of the README from the real program under Xvfb: a game with its globes
(docs/screenshot.png), the Options dialog (docs/options.png) and the game's trace open in
speedscope (docs/speedscope.png). The priorities plot has its own script, plot-priorities.py.

    dbus-run-session -- tools/screenshots.py --binary build/app/skelvor [--out docs]
                                             [--only game,options,speedscope]

Needs what the end-to-end tests need (Xvfb, xdotool, xprop, ImageMagick, openbox, AT-SPI); the
speedscope picture also needs Chromium and the npm packages of tests/e2e/viewer (npm ci there).
Look at the pictures before committing them: the globes' places are random.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
VIEWER = os.path.join(ROOT, "tests", "e2e", "viewer")
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import Session, wait_for  # noqa: E402

GLOBES = 6  # a globe comes every five seconds


def grab(session, wid, path, frame=False):
    """The window wid as a PNG at path; with frame, the window manager's frame around it."""
    args = ["import", "-window", wid] + (["-frame"] if frame else []) + [path]
    done = session.run(args, timeout=60)
    assert done.returncode == 0, done.stderr
    return path


def window_named(session, name):
    def find():
        ids = session.run(["xdotool", "search", "--all", "--onlyvisible", "--name", "^%s$" % name]).stdout
        return ids.split()[0] if ids.split() else None
    return wait_for(find, what="a window named %r" % name)


def game(session, app, out, trace=False):
    """A game with GLOBES globes on the field and the runner standing still near the top left;
    the caption's game-over box is answered. Returns the path of the picture."""
    wid = app.window()
    app.menu("Start")
    wait_for(lambda: app.caption(wid).startswith("Globes Strat:"), what="the start caption")
    session.run(["xdotool", "windowfocus", "--sync", wid])
    # The runner leaves (1, 1) down and to the right; Up and Left then stop it where it is.
    time.sleep(0.6)
    session.run(["xdotool", "key", "Up", "Left"])
    # The first globe comes with the first tick, five seconds after Start, then one a tick.
    time.sleep(5 * GLOBES + 1)
    path = grab(session, wid, os.path.join(out, "screenshot.png"))
    app.menu("Stop")
    box, _ = app.message_box("Skelvor")
    app.dismiss(box)
    return path


def options(session, app, out):
    app.window()
    app.menu("Option...")
    dialog = app.find("dialog", "Option")
    wait_for(lambda: {"OK", "Cancel", "Help!"} <= set(app.names("push button", dialog)),
             what="the dialog's buttons")
    wid = window_named(session, "Option")
    # The window manager frames the dialog a moment after it shows: two grabs alike.
    last = []

    def still():
        path = grab(session, wid, os.path.join(out, "options.png"), frame=True)
        with open(path, "rb") as f:
            last.append(f.read())
        return path if len(last) > 1 and last[-1] == last[-2] else None
    path = wait_for(still, what="the dialog to stand still")
    app.press(app.find("push button", "Cancel", under=dialog))
    return path


def speedscope(trace, out):
    profile = tempfile.mkdtemp(prefix="skelvor-viewer-")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    path = os.path.join(out, "speedscope.png")
    try:
        done = subprocess.run(["node", os.path.join(VIEWER, "load_in_speedscope.mjs"), trace],
                              capture_output=True, text=True, timeout=240,
                              env=dict(env, VIEWER_PROFILE_DIR=profile, VIEWER_SCREENSHOT=path,
                                       VIEWER_THREAD="runner"))
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    assert done.returncode == 0, done.stderr
    return path


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--binary", required=True)
    p.add_argument("--out", default=os.path.join(ROOT, "docs"))
    p.add_argument("--only", default="game,options,speedscope")
    args = p.parse_args()
    wanted = set(args.only.split(","))
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="skelvor-pictures-")
    trace = os.path.join(work, "game.json")
    made = []
    try:
        with Session(work) as s:
            wm = subprocess.Popen(["openbox"], env=s.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
            try:
                app = s.start(args.binary, "--trace", trace)
                try:
                    if "game" in wanted or "speedscope" in wanted:
                        made.append(game(s, app, out if "game" in wanted else work))
                    if "options" in wanted:
                        made.append(options(s, app, out))
                    app.exit_from_menu()
                finally:
                    app.kill()
            finally:
                wm.terminate()
                wm.wait(10)
        if "speedscope" in wanted:
            made.append(speedscope(trace, out))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for path in made:
        if path.startswith(out):
            print(path)


if __name__ == "__main__":
    main()
