# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""A real game in a real window: the runner leaves from the top-left corner and runs into the
bottom edge, a globe turns from the first tick on, the game-over box shows at least the points
that the caption last showed, and Exit in the middle of a game ends the program promptly."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, histogram, parse_args, wait_for  # noqa: E402


def colours(session, path, wid):
    """The colours of the program's window in a screenshot, as (r, g, b) → pixel count."""
    geometry = session.run(["xdotool", "getwindowgeometry", "--shell", wid]).stdout
    g = dict(line.split("=", 1) for line in geometry.split())
    return histogram(path, "%sx%s+%s+%s" % (g["WIDTH"], g["HEIGHT"], g["X"], g["Y"]))


def shows_runner_and_globe(found):
    """Whether a window's colours hold the blue runner dot and a globe's coloured pixels."""
    others = sum(n for c, n in found.items()
                 if c not in ((0, 0, 255), (255, 255, 255)) and max(c) - min(c) > 40)
    return found.get((0, 0, 255), 0) >= 4 and others >= 500


def main():
    args = parse_args()

    with Session(args.out) as s:
        with s.start(args.binary) as app:
            wid = app.window()
            app.menu("Start")
            wait_for(lambda: app.caption(wid).startswith("Globes Strat:"), what="start caption")
            # Until the game ends: the last points the caption showed, and a screenshot of the
            # field once it shows the runner and the first globe's frames.
            shown = None
            shot = None

            def watch():
                nonlocal shown, shot
                caption = app.caption(wid)
                m = re.fullmatch(r"Points:(\d+)", caption)
                if m:
                    shown = int(m.group(1))
                    if shot is None:
                        path = s.screenshot("game-running.png")
                        if shows_runner_and_globe(colours(s, path, wid)):
                            shot = path
                return caption.startswith("Globes Stop:")

            wait_for(watch, timeout=60, what="the end of the game")
            assert shown is not None, "no points caption before the game ended"
            assert shot, "no screenshot with the blue runner dot and a globe on the field"

            box = app.find("alert", "Skelvor", timeout=30)
            labels = [n.get_name() for n in app.nodes(box)
                      if n.get_role_name() == "label" and n.get_name()]
            m = re.fullmatch(r"ゲームはオシマイ\n得点は (\d+) だよん", "\n".join(labels))
            assert m, repr(labels)
            assert int(m.group(1)) >= shown, (m.group(1), shown)
            assert app.find("menu item", "Start")
            s.screenshot("game-over.png")
            app.dismiss(box)

            # Exit while the runner and a globe are drawing.
            app.menu("Start")
            wait_for(lambda: re.fullmatch(r"Points:\d+", app.caption(wid)), timeout=15,
                     what="points caption")
            start = time.monotonic()
            app.menu("Exit")
            assert app.wait_exit(timeout=10) == 0
            took = time.monotonic() - start
            assert took < 5, "exit took %.1f s" % took
            print("exit during a game took %.2f s" % took)
    print("e2e game: all checks passed")


if __name__ == "__main__":
    main()
