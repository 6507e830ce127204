# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""The application shell in a real window: the caption, the menu bar, a game started and
stopped from the menu, the game-over box, Exit, and a file on the command line that cannot be
opened."""

import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import TIME, Session, parse_args, wait_for  # noqa: E402


def main():
    args = parse_args()

    with Session(args.out) as s:
        with s.start(args.binary) as app:
            wid = app.window()
            app.check_new_window(wid)
            assert app.find("menu item", "About Skelvor")

            app.menu("Start")
            wait_for(lambda: re.fullmatch("Globes Strat:" + TIME, app.caption(wid)), what="start caption")
            stop = app.find("menu item", "Stop")
            s.screenshot("shell-running.png")
            wait_for(lambda: re.fullmatch(r"Points:\d+", app.caption(wid)), timeout=15, what="points caption")

            app.press(stop)
            box, text = app.message_box("Skelvor")
            m = re.fullmatch(r"ゲームはオシマイ\n得点は (\d+) だよん", text)
            assert m, repr(text)
            assert re.fullmatch("Globes Stop:" + TIME, app.caption(wid)), app.caption(wid)
            s.screenshot("shell-game-over.png")
            app.dismiss(box)
            app.find("menu item", "Start")

            app.exit_from_menu()

        # A file that cannot be opened: the error box, then a failed exit.
        s.check_refused_file(args.binary)
    print("e2e shell: all checks passed")


if __name__ == "__main__":
    main()
