# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""The program natively under Wayland, in a headless Weston that the test starts: the caption,
the menu bar, a game started from the menu with the runner and a globe on a screenshot that the
compositor took, the game-over box, the Option dialog and the About box, Exit, and a file on the
command line that cannot be opened."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import TIME, gone, parse_args, settled, wait_for  # noqa: E402
from wayland import WaylandSession, field_colours  # noqa: E402

BLUE, WHITE = (0, 0, 255), (255, 255, 255)


def shot_of_a_game(s, app, frame, name, dot_pixels):  # also used at scale 2
    """Starts a game and returns two screenshots' play field colours and the field's size: one
    taken while the runner still runs (at least dot_pixels of its blue), and one with a globe on
    it. They are taken apart because the runner reaches the bottom edge about a second after the
    first globe comes, which a screenshot at scale 2 can take as long as; the globes stay on the
    field after the game is over."""
    take_until(s, name, lambda c: WHITE in c)  # the field is on the output before the game starts
    app.menu("Start")
    wait_for(lambda: re.fullmatch("Globes Strat:" + TIME, app.caption(frame)), what="start caption")
    dot = take_until(s, name.replace(".png", "-runner.png"), lambda c: c.get(BLUE, 0) >= dot_pixels)
    wait_for(lambda: re.fullmatch(r"Points:\d+", app.caption(frame)), timeout=15, what="points caption")
    globe = take_until(s, name, lambda c: globe_pixels(c) >= 500 * dot_pixels // 4)
    return dot[0], globe[0], globe[1]


def take_until(s, name, shows):
    """Screenshots until one's play field colours are what shows(colours) looks for, or a
    generous deadline has passed; the last one's colours and field size."""
    deadline = time.monotonic() + 30
    while True:
        found = field_colours(s.screenshot(name))
        if shows(found[0]) or time.monotonic() > deadline:
            return found
        time.sleep(0.1)


def globe_pixels(found):
    return sum(n for c, n in found.items() if c not in (BLUE, WHITE) and max(c) - min(c) > 40)


def main():
    args = parse_args()

    with WaylandSession(args.out) as s:
        with s.start(args.binary) as app:
            frame = app.window()
            app.check_new_window(frame)

            dot, globe, _ = shot_of_a_game(s, app, frame, "wayland-running.png", 4)
            assert dot.get(BLUE, 0) >= 4, "no blue runner dot on the field"
            assert globe_pixels(globe) >= 500, "no globe on the field (%d)" % globe_pixels(globe)

            box = app.find("alert", "Skelvor", timeout=60)
            over = r"ゲームはオシマイ\n得点は \d+ だよん"
            labels = settled(lambda: [n.get_name() for n in app.nodes(box)
                                      if n.get_role_name() == "label" and n.get_name()],
                             lambda found: re.fullmatch(over, "\n".join(found)))
            assert re.fullmatch(over, "\n".join(labels)), labels
            assert re.fullmatch("Globes Stop:" + TIME, app.caption(frame)), app.caption(frame)
            app.dismiss(box)
            app.find("menu item", "Start")

            app.menu("Option...")
            dialog = app.find("dialog", "Option")
            combos = settled(lambda: sorted(n.get_name() for n in app.nodes(dialog)
                                            if n.get_role_name() == "combo box"),
                             lambda found: len(found) == 2)
            assert combos == ["Globes:", "Runner:"], combos
            s.screenshot("wayland-options.png")
            app.press(app.find("push button", "Cancel", under=dialog))
            wait_for(gone(app, "dialog", "Option"), what="the Option dialog to close")

            app.check_about_box()

            app.exit_from_menu()

        # A file that cannot be opened: the error box, then a failed exit.
        s.check_refused_file(args.binary)
    print("e2e wayland: all checks passed")


if __name__ == "__main__":
    main()
