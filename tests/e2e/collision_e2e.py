# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""A collision while the display server is held up: the X server is stopped for a moment just
as the runner runs into the corner, so that the runner's collision notices queue up behind the
waiting main thread. The game ends once, with one box, and no game starts by itself."""

import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, parse_args, wait_for  # noqa: E402

ROUNDS = int(os.environ.get("SKELVOR_COLLISION_ROUNDS", "2"))
HOLD_S = 1.5  # the X server stands still this long: some 30 runner steps


def alerts(app):
    """The message boxes shown; a box that closes while the tree is read is asked again."""
    for _ in range(50):
        try:
            return [n for n in app.nodes() if n.get_role_name() == "alert"]
        except Exception:
            time.sleep(0.05)
    raise AssertionError("the accessibility tree kept changing")


def main():
    args = parse_args()
    with Session(args.out) as s:
        with s.start(args.binary) as app:
            wid = app.window()
            for round_no in range(ROUNDS):
                app.menu("Start")
                wait_for(lambda: app.caption(wid).startswith("Globes Strat:"), what="start caption")
                # Down and right for some steps, then back up and left: the runner is in the
                # corner some steps after the server has stopped.
                s.run(["xdotool", "windowfocus", "--sync", wid])
                time.sleep(0.4)
                s.run(["xdotool", "key", "Left", "Left", "Up", "Up"])
                time.sleep(0.05)  # the keys reach the program before the server stops
                os.kill(s.xvfb.pid, signal.SIGSTOP)
                try:
                    time.sleep(HOLD_S)
                finally:
                    os.kill(s.xvfb.pid, signal.SIGCONT)
                box, text = app.message_box("Skelvor")
                points = int(re.search(r"(\d+)", text).group(1))
                assert points < 100, "round %d: the runner missed the corner (%d points)" % (
                    round_no, points)
                # A box that a notice still queued would open comes within moments.
                time.sleep(0.5)
                shown = alerts(app)
                assert len(shown) == 1, "round %d: %d boxes" % (round_no, len(shown))
                app.press(app.find("push button", "OK", under=box))
                wait_for(lambda: not alerts(app), what="the box to close")
                time.sleep(0.3)
                caption = app.caption(wid)
                assert re.match("Globes Stop:", caption), "round %d: %r" % (round_no, caption)
                assert app.find("menu item", "Start")
            app.exit_from_menu()
    print("e2e collision: all checks passed")


if __name__ == "__main__":
    main()
