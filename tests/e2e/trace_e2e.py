# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""The real binary's --trace file: each stop has it written off the main thread, and a TERM
signal still ends the program only once the file holds everything up to then; --trace with a
pipe at the file's name neither hangs nor opens it; and when the X server goes away, the file is
written and --stats printed before the program ends with status 1 and the toolkit's message."""

import json
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, parse_args, wait_for  # noqa: E402


def events(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)["traceEvents"]


def main():
    args = parse_args()
    with Session(args.out) as s:
        trace = os.path.join(s.home, "game.json")
        app = s.start(args.binary, "--trace", trace)
        try:
            wid = app.window()
            for _ in range(2):
                app.menu("Start")
                wait_for(lambda: app.caption(wid).startswith("Globes Strat:"), what="start")
                app.menu("Stop")
                box, _ = app.message_box("Skelvor")
                app.dismiss(box)
            # The second box was open until just now: only the write on TERM can hold it.
            app.process.send_signal(signal.SIGTERM)
            status = app.wait_exit()
            assert status == -signal.SIGTERM, "ended with status %r" % status
            names = [e["name"] for e in events(trace)]
            assert names.count("message box") == 2, names.count("message box")
            assert names.count("WM_COMMAND") >= 4, names.count("WM_COMMAND")
            assert not [f for f in os.listdir(s.home) if f.startswith(".game.json")]
        finally:
            app.kill()

        # A pipe where the trace goes: refused at once, not waited on; the program runs on.
        pipe = os.path.join(s.home, "pipe.json")
        os.mkfifo(pipe)
        app = s.start(args.binary, "--trace", pipe)
        try:
            app.window()
            app.menu("Exit")
            assert app.wait_exit() == 0
            said = app.stderr()
            assert "cannot write the trace file '%s': not a regular file" % pipe in said, said
            assert said.count("cannot write the trace file") == 1, said
        finally:
            app.kill()

        # Last, as it ends the display: the X server killed after one game.
        trace = os.path.join(s.home, "lost.json")
        app = s.start(args.binary, "--stats", "--trace", trace)
        try:
            wid = app.window()
            app.menu("Start")
            wait_for(lambda: app.caption(wid).startswith("Globes Strat:"), what="start")
            app.menu("Stop")
            box, _ = app.message_box("Skelvor")
            app.dismiss(box)
            s.xvfb.kill()
            s.xvfb.wait(20)
            status = app.wait_exit(60)
            out, err = app.process.communicate(timeout=60)
            assert status == 1, "ended with status %r:\n%s" % (status, err)
            assert "The X11 connection broke" in err, err
            assert "runner" in out, "no summary on stdout: %r" % out
            names = [e["name"] for e in events(trace)]
            assert names.count("message box") == 1, names.count("message box")
        finally:
            app.kill()
    print("e2e trace: all checks passed")


if __name__ == "__main__":
    main()
