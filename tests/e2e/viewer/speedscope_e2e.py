# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""A trace of a real game read by a real viewer: the program plays a game of the runner and two
globes under Xvfb with --trace, and speedscope's own page, in headless Chromium, loads the file.
It must find every event closed where it was opened, and show a profile for each drawing thread.

Not part of the default test run (it needs Chromium and the npm packages of this folder):

    apt-get install chromium nodejs npm    # Debian 12
    (cd tests/e2e/viewer && npm ci)
    dbus-run-session -- python3 tests/e2e/viewer/speedscope_e2e.py --binary build/app/skelvor \\
        --out build/tests/e2e
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from harness import SKIP, Session, need, parse_args, wait_for  # noqa: E402

GAME_S = 11  # a globe comes every five seconds


def main():
    args = parse_args()
    need("node", "chromium")
    if not os.path.isdir(os.path.join(HERE, "node_modules", "speedscope")):
        print("skipped: run 'npm ci' in", HERE)
        sys.exit(SKIP)
    trace = os.path.join(os.path.abspath(args.out), "speedscope-game.json")
    with Session(args.out) as s:
        app = s.start(args.binary, "--trace", trace)
        try:
            wid = app.window()
            app.menu("Start")
            wait_for(lambda: app.caption(wid).startswith("Globes Strat:"), what="start caption")
            # Up and Left stop the runner where it is, so that the game lasts until Stop.
            s.run(["xdotool", "windowfocus", "--sync", wid])
            s.run(["xdotool", "key", "Up", "Left"])
            time.sleep(GAME_S)
            assert app.caption(wid).startswith("Points:"), app.caption(wid)
            app.menu("Stop")
            box, _ = app.message_box("Skelvor")
            app.dismiss(box)
            app.menu("Exit")
            assert app.wait_exit() == 0
        finally:
            app.kill()

    profile = tempfile.mkdtemp(prefix="skelvor-viewer-")
    # Headless, on no display: the X server of the game is gone.
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    try:
        done = subprocess.run(["node", os.path.join(HERE, "load_in_speedscope.mjs"), trace],
                              capture_output=True, text=True, timeout=240,
                              env=dict(env, VIEWER_PROFILE_DIR=profile))
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    assert done.returncode == 0, done.stderr
    seen = json.loads(done.stdout)
    # An event that ends past the start of the next one shows as "Tried to end ... when ... was
    # on the top of the stack", and one whose end is lost as "... was still open at end of
    # profile": nothing of the kind, nor any other complaint.
    assert not seen["warnings"], "speedscope said:\n" + "\n".join(seen["warnings"][:20])
    profiles = seen["profiles"]
    for thread in ("skelvor", "runner", "globe 1", "globe 2"):
        assert any(re.fullmatch(r"skelvor \(pid \d+\), %s \(tid \d+\)" % thread, p)
                   for p in profiles), (thread, profiles)
    print("e2e speedscope: %d profiles, no unbalanced event" % len(profiles))


if __name__ == "__main__":
    main()
