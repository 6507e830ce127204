# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""A collision while the display server is held up: the X server is stopped for a moment just
as the runner runs into the corner, so that the runner's collision notices queue up behind the
waiting main thread. The game ends once, with one box, and no game starts by itself: the box
counted while it is open, and every box and every game of the run counted again in the trace
once the program has ended, when every notice it was sent has been handled."""

import json
import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, need, parse_args, wait_for  # noqa: E402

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


def dot_x(s, wid):
    """The left edge of the runner's blue dot in the window, or None while none is shown."""
    shot = os.path.join(s.out_dir, "collision-dot.png")
    s.run(["import", "-window", wid, shot])
    box = s.run(["convert", shot, "-fill", "black", "+opaque", "#0000FF", "-format", "%@",
                 "info:"]).stdout
    m = re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", box.strip())
    return int(m.group(3)) if m and 0 < int(m.group(1)) <= 4 else None


def main():
    args = parse_args()
    need("import", "convert")
    with Session(args.out) as s:
        trace = os.path.join(s.home, "collision.json")
        with s.start(args.binary, "--trace", trace) as app:
            wid = app.window()
            for round_no in range(ROUNDS):
                app.menu("Start")
                wait_for(lambda: app.caption(wid).startswith("Globes Strat:"), what="start caption")
                # Down and right for some steps, then back up and left: the runner is in the
                # corner some steps after the server has stopped.
                s.run(["xdotool", "windowfocus", "--sync", wid])
                start = wait_for(lambda: dot_x(s, wid), what="the runner's dot")
                turn = wait_for(lambda: (lambda x: x if x and x >= start + 20 else None)(
                    dot_x(s, wid)), what="the runner some steps on its way")
                s.run(["xdotool", "key", "Left", "Left", "Up", "Up"])
                # Out and back diagonally is two points for every pixel out from the corner; the
                # runner went on for a few steps while its dot was read and the keys sent, more
                # on a loaded machine: a game that did not end in the corner has many more.
                most = 2 * turn + 100
                # The server stops once the keys have reached the program: the runner turned.
                wait_for(lambda: (dot_x(s, wid) or turn) < turn, what="the runner to turn back")
                os.kill(s.xvfb.pid, signal.SIGSTOP)
                try:
                    time.sleep(HOLD_S)
                finally:
                    os.kill(s.xvfb.pid, signal.SIGCONT)
                box, text = app.message_box("Skelvor")
                points = int(re.search(r"(\d+)", text).group(1))
                assert points <= most, "round %d: the runner missed the corner (%d points, " \
                    "at most %d for a turn at x %d)" % (round_no, points, most, turn)
                shown = alerts(app)
                assert len(shown) == 1, "round %d: %d boxes" % (round_no, len(shown))
                app.press(app.find("push button", "OK", under=box))
                wait_for(lambda: not alerts(app), what="the box to close")
                caption = app.caption(wid)
                assert re.match("Globes Stop:", caption), "round %d: %r" % (round_no, caption)
                assert app.find("menu item", "Start")
            app.exit_from_menu()
        # The notices were all handled before the Exit command that came after them: a box or a
        # game that one of them opened late is in the trace.
        with open(trace, encoding="utf-8") as f:
            events = json.load(f)["traceEvents"]
        boxes = sum(e["name"] == "message box" for e in events)
        games = sum(e["name"] == "thread_name" and e["args"]["name"] == "runner" for e in events)
        assert (boxes, games) == (ROUNDS, ROUNDS), "boxes %d, games %d in %d rounds" % (
            boxes, games, ROUNDS)
    print("e2e collision: all checks passed")


if __name__ == "__main__":
    main()
