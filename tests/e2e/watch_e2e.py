# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""--watch in the real binary: the threads window beside the game's, read from outside as a
screen reader reads it (the table's cells through the accessibility tree) and checked against
what Linux says of the same threads; its rows follow a game as it starts, as a globe comes at a
level set in the Option dialog, and as the game stops. Without --watch there is no such window.
Each run is screenshot at scale 1, and once at scale 2 under a Japanese locale."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, gone, parse_args, wait_for  # noqa: E402

TITLE = "Skelvor threads"
COLUMNS = ["Thread", "TID", "Level asked", "Kernel applied", "CPU %", "Waited for a CPU (ms/s)",
           "Steps/s", "Late, median (ms)", "Late, worst (ms)", "Lock wait p99 (µs)",
           "Lock hold p99 (µs)"]


def threads_windows(s, app):
    found = s.run(["xdotool", "search", "--all", "--pid", str(app.process.pid), "--name",
                   "^%s$" % TITLE]).stdout.split()
    return [w for w in found if "_NET_WM_STATE_HIDDEN" not in s.run(["xprop", "-id", w]).stdout]


def table(app):
    return app.find("table", "Threads")


def rows(app):
    """The table as a screen reader has it: each row a dict of its cells by column header. The
    table follows the threads as they come and go: where a row went while it was read (its cell
    is gone), it is read again."""
    t = table(app)
    Atspi = app.session.atspi()
    headers = [" ".join(Atspi.Table.get_column_description(t, c).split())
               for c in range(Atspi.Table.get_n_columns(t))]
    assert headers == COLUMNS, headers
    for _ in range(100):
        cells = [[Atspi.Table.get_accessible_at(t, r, c) for c in range(len(headers))]
                 for r in range(Atspi.Table.get_n_rows(t))]
        if all(cell is not None for line in cells for cell in line):
            return [{headers[c]: cell.get_name() for c, cell in enumerate(line)} for line in cells]
    raise AssertionError("the threads table changed during each of 100 readings")


def row(app, name):
    return next((r for r in rows(app) if r["Thread"] == name), None)


def comm(pid, tid):
    with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
        return f.read().strip()


def set_globe_level(app, index_steps):
    """The Globes list of the Option dialog moved down by index_steps entries, then OK."""
    s = app.session
    app.menu("Option...")
    dialog = app.find("dialog", "Option")
    combo = next(n for n in app.nodes(dialog)
                 if n.get_role_name() == "combo box" and n.get_name() == "Globes:")
    s.atspi().Component.grab_focus(app.find("text", "Globes:", under=combo))
    for w in s.run(["xdotool", "search", "--name", "^Option$"]).stdout.split():
        s.run(["xdotool", "windowfocus", "--sync", w])
        s.run(["xdotool", "key", "--window", w] + ["Down"] * index_steps)
    app.press(app.find("push button", "OK", under=dialog))
    wait_for(gone(app, "dialog", "Option"), what="the dialog to close")


def watch_a_game(s, binary, shot):
    # One CPU of those this process may run on: a container's or a CI runner's need not hold CPU 0.
    cpu = str(min(os.sched_getaffinity(0)))
    app = s.start(binary, "--watch", "--cpus", cpu, "--load", "2")
    pid = app.process.pid
    try:
        frame = app.window()
        windows = app.wait_while_running(lambda: threads_windows(s, app), what="the threads window")
        assert len(windows) == 1, windows
        # Owned by the game's window.
        owner = s.run(["xprop", "-id", windows[0], "WM_TRANSIENT_FOR"]).stdout
        assert owner.split()[-1] == hex(int(frame)), (owner, frame)

        # Before a game: the music thread, the main thread and the busy ones, as Linux has them.
        first = wait_for(lambda: (lambda r: r if len(r) >= 3 else None)(rows(app)),
                         what="the first rows")
        names = [r["Thread"] for r in first]
        assert names == ["music", "skelvor", "load 1 … load 2"], names
        for r in first[:2]:
            assert comm(pid, r["TID"]) == r["Thread"], r
        assert first[1]["TID"] == str(pid), first[1]
        assert first[2]["TID"] == "2 threads" and first[2]["Kernel applied"] == "nice 0", first[2]
        note = app.find("label", "on 1 CPU with 2 busy threads")
        assert note

        # A game with the runner standing: its row comes, at the level it was started at, and its
        # figures follow it.
        app.menu("Start")
        wait_for(lambda: app.caption(frame).startswith("Globes Strat:"), what="the start")
        s.run(["xdotool", "key", "--window", frame, "Left", "Up"])
        runner = wait_for(lambda: (lambda r: r if r and r["Steps/s"] not in ("-", "0") else None)(
            row(app, "runner")), what="the runner's steps")
        assert comm(pid, runner["TID"]) == "runner", runner
        assert runner["Level asked"] == "NORMAL" and runner["Kernel applied"] == "nice 0", runner
        assert float(runner["Late, median (ms)"]) >= 0, runner
        assert float(runner["Lock hold p99 (µs)"]) >= 0, runner
        wait_for(lambda: row(app, "runner")["Late, worst (ms)"] != runner["Late, worst (ms)"]
                 or row(app, "runner")["Steps/s"] != runner["Steps/s"],
                 what="the runner's figures to move on")

        # The next globe at the idle level, as set in the Option dialog (BELOW_NORMAL + 2).
        set_globe_level(app, 2)
        globe = wait_for(lambda: row(app, "globe 1"), timeout=30, what="the first globe")
        assert globe["Level asked"] == "IDLE", globe
        assert globe["Kernel applied"] in ("SCHED_IDLE", "nice 19"), globe
        assert comm(pid, globe["TID"]) == "globe 1", globe
        title = "How late each drawing thread woke: the worst of each half second, last 30 s"
        chart = wait_for(lambda: next((n for n in app.nodes() if n.get_name() == title), None),
                         what="the chart")
        # Its newest values, for a reader that cannot see it.
        wait_for(lambda: "globe 1 IDLE" in chart.get_description(),
                 what="the globe in the chart: " + chart.get_description())
        assert "runner NORMAL" in chart.get_description(), chart.get_description()
        s.screenshot(shot)  # the window changes twice a second: it never stands still

        # Stopped: the drawing threads' rows go.
        app.menu("Stop")
        box, _ = app.message_box("Skelvor")
        app.dismiss(box)
        wait_for(lambda: row(app, "runner") is None, what="the runner's row to go")
        app.menu("Exit")
        assert app.wait_exit() == 0
    finally:
        app.kill()


def main():
    args = parse_args()
    # Room for both windows at twice the pixels too.
    with Session(args.out, screen="2560x1600x24") as s:
        watch_a_game(s, args.binary, "watch.png")

        # Without --watch there is no such window, and no table.
        app = s.start(args.binary)
        try:
            app.window()
            app.find("menu item", "Start")
            assert not threads_windows(s, app)
            assert not any(n.get_role_name() == "table" for n in app.nodes())
            app.menu("Exit")
            assert app.wait_exit() == 0
        finally:
            app.kill()

        # Twice the pixels, and a Japanese desktop: the same rows.
        plain = dict(s.env)
        s.env.update(QT_SCALE_FACTOR="2", LANG="ja_JP.UTF-8", LANGUAGE="ja")
        try:
            watch_a_game(s, args.binary, "watch-scale2-ja.png")
        finally:
            s.env = plain
    print("e2e watch: all checks passed")


if __name__ == "__main__":
    main()
