# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""The Option dialog and the game-over box as a window manager sees them, at scale 1 and 2:
under X11 with openbox, read from outside with xprop (_NET_WM_WINDOW_TYPE, WM_TRANSIENT_FOR,
_NET_WM_STATE, WM_NORMAL_HINTS, _MOTIF_WM_HINTS and what openbox then allows); under Weston,
from the requests the program sends (WAYLAND_DEBUG): a fixed-size modal dialog of the frame with
no minimise or maximise, and each level name whole in its list. Screenshots of both at both
scales go to the output folder."""

import argparse
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import SKIP, Session, gone, settled, wait_for  # noqa: E402

NAMES = ["THREAD_PRIORITY_NORMAL", "THREAD_PRIORITY_BELOW_NORMAL"]
# _MOTIF_WM_HINTS: which of its fields count, and the functions and decorations that a fixed
# dialog must not ask for. The ALL bit of either field turns the rest into a list of what is left out.
MWM_HINTS_FUNCTIONS, MWM_HINTS_DECORATIONS = 0x01, 0x02
MWM_FUNC_ALL, MWM_FUNC_MOVE, MWM_FUNC_MINIMIZE, MWM_FUNC_MAXIMIZE, MWM_FUNC_CLOSE = 0x01, 0x04, 0x08, 0x10, 0x20
MWM_DECOR_ALL, MWM_DECOR_TITLE, MWM_DECOR_MINIMIZE, MWM_DECOR_MAXIMIZE = 0x01, 0x08, 0x20, 0x40


def names_whole(app, Atspi, dialog):
    """The texts of the lists' edit parts, and those whose last character lies outside it."""
    cut = []
    edits = [n for n in app.nodes(dialog) if n.get_role_name() == "text" and n.get_name() != "Number of Globes"]
    for edit in edits:
        text = Atspi.Text.get_text(edit, 0, -1)
        box = edit.get_extents(Atspi.CoordType.SCREEN)
        last = Atspi.Text.get_character_extents(edit, len(text) - 1, Atspi.CoordType.SCREEN)
        if last.x + last.width > box.x + box.width:
            cut.append((text, "ends at", last.x + last.width, "field ends at", box.x + box.width))
    return sorted(Atspi.Text.get_text(e, 0, -1) for e in edits), cut


def check_names_whole(app, Atspi, dialog):
    shown, cut = settled(lambda: names_whole(app, Atspi, dialog),
                         lambda found: found[0] == sorted(NAMES) and not found[1])
    assert shown == sorted(NAMES), shown
    assert not cut, cut


def xprop(s, wid, *names):
    return s.run(["xprop", "-id", wid, *names]).stdout


def windows_of(s, app):
    ids = s.run(["xdotool", "search", "--all", "--pid", str(app.process.pid), "--onlyvisible",
                 "--name", ""]).stdout.split()
    return {wid: app.caption(wid) for wid in ids}


def check_x11_dialog(s, app, frame, title):
    """The window titled title is a fixed-size modal dialog transient for the frame, without
    minimise or maximise."""
    wid = wait_for(lambda: next((w for w, c in windows_of(s, app).items() if c == title and w != frame), None),
                   what="the window of " + title)
    props = settled(lambda: xprop(s, wid, "_NET_WM_WINDOW_TYPE", "WM_TRANSIENT_FOR", "_NET_WM_STATE",
                                  "WM_NORMAL_HINTS", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS"),
                    lambda p: "_NET_WM_ALLOWED_ACTIONS(ATOM)" in p)
    kind = re.search(r"_NET_WM_WINDOW_TYPE\(ATOM\) = (\w+)", props)
    assert kind and kind.group(1) == "_NET_WM_WINDOW_TYPE_DIALOG", props
    parent = re.search(r"WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)", props)
    assert parent and int(parent.group(1), 16) == int(frame), (props, frame)
    assert "_NET_WM_STATE_MODAL" in props, props
    low = re.search(r"minimum size: (\d+) by (\d+)", props)
    high = re.search(r"maximum size: (\d+) by (\d+)", props)
    assert low and high and low.groups() == high.groups(), props
    motif = re.search(r"_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+)", props)
    assert motif, props
    flags, functions, decorations = (int(motif.group(i), 16) for i in (1, 2, 3))
    # Both fields count, each a list of what the window has: a title with moving and closing,
    # without minimise or maximise.
    assert flags & MWM_HINTS_FUNCTIONS and flags & MWM_HINTS_DECORATIONS, props
    assert not functions & MWM_FUNC_ALL and not decorations & MWM_DECOR_ALL, props
    assert functions & MWM_FUNC_MOVE and functions & MWM_FUNC_CLOSE and decorations & MWM_DECOR_TITLE, props
    assert not functions & (MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE), props
    assert not decorations & (MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE), props
    # What openbox made of it: no resizing and no maximising; the maximise button it still draws
    # is a disabled one, kept in its place because the iconify button lies between it and the
    # title. Openbox lets every window of the dialog type be iconified (taking the frame with
    # it): it reads neither the iconify nor the maximise bit of the Motif hints, and only a
    # menu, toolbar, splash, desktop or dock window loses iconify.
    allowed = props.split("_NET_WM_ALLOWED_ACTIONS(ATOM) =", 1)[1]
    assert "_NET_WM_ACTION_RESIZE" not in allowed and "_NET_WM_ACTION_MAXIMIZE" not in allowed, allowed


def walk(s, app, check, shot, end_game):
    """The Option dialog, then the game-over box: each checked with check(title) and shot."""
    frame = app.window()
    Atspi = s.atspi()
    app.menu("Option...")
    dialog = app.find("dialog", "Option")
    check_names_whole(app, Atspi, dialog)
    check(frame, "Option")
    s.screenshot(shot % "options")
    app.press(app.find("push button", "Cancel", under=dialog))
    wait_for(gone(app, "dialog", "Option"), what="the dialog to close")
    app.menu("Start")
    wait_for(lambda: app.caption(frame).startswith(("Globes Strat:", "Points:", "Globes Stop:")),
             what="start caption")
    end_game(frame)
    box, _ = app.message_box("Skelvor")
    wait_for(lambda: "Globes Stop:" in app.caption(frame), what="the stop caption")
    check(frame, "Skelvor")
    s.still_screenshot(shot % "gameover")
    app.dismiss(box)
    app.menu("Exit")
    assert app.wait_exit() == 0


def run_x11(binary, out, scale):
    with Session(out) as s:
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=s.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        s.env["QT_SCALE_FACTOR"] = str(scale)
        try:
            wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in
                     s.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout, what="openbox")
            app = s.start(binary)

            def up_into_the_edge(frame):
                # The runner turned up into the top edge: the game-over box at once.
                s.run(["xdotool", "windowfocus", "--sync", frame])
                s.run(["xdotool", "key", "Up", "Up"])
            try:
                walk(s, app, lambda frame, title: check_x11_dialog(s, app, frame, title),
                     "openbox-%%s-scale%d.png" % scale, up_into_the_edge)
            finally:
                app.kill()
        finally:
            wm.terminate()
            wm.wait(10)


def toplevels(log):
    """Per xdg_toplevel of the program's requests: its title, parent, min and max size."""
    found = {}
    for line in log.splitlines():
        m = re.search(r"-> xdg_toplevel@(\d+)\.(set_title|set_parent|set_min_size|set_max_size)\((.*)\)", line)
        if m:
            found.setdefault(m.group(1), {})[m.group(2)] = m.group(3)
    return found


def check_wayland_dialog(log_path, title):
    """The toplevel titled title has the frame as its parent and one size as its least and most.
    Weston decorates no window itself (it offers no xdg-decoration), so Qt draws the title bar,
    and its decoration draws minimise, maximise and close on every window whatever the window
    asks for: the fixed size is what this window can say."""
    with open(log_path, errors="replace") as f:
        tops = toplevels(f.read())
    frame = next((i for i, t in tops.items() if "set_parent" not in t), None)
    mine = [t for t in tops.values() if t.get("set_title") == '"%s"' % title and "set_parent" in t]
    assert frame and mine, tops
    t = mine[-1]
    assert t["set_parent"] == "xdg_toplevel@" + frame, (t, frame)
    assert t.get("set_min_size") == t.get("set_max_size") and t["set_min_size"] != "0, 0", t


def run_wayland(binary, out, scale):
    from wayland import WaylandApp, WaylandSession
    with WaylandSession(out, scale=scale) as s:
        log_path = os.path.join(out, "wayland-requests-scale%d.log" % scale)
        with open(log_path, "w") as log:
            app = WaylandApp(s, subprocess.Popen([binary], env=dict(s.env, WAYLAND_DEBUG="client"),
                                                 stdout=subprocess.DEVNULL, stderr=log, text=True))
        try:
            # The runner meets the bottom edge by itself.
            walk(s, app, lambda frame, title: check_wayland_dialog(log_path, title),
                 "weston-%%s-scale%d.png" % scale, lambda frame: None)
        finally:
            app.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--only", help="one of x11:1, x11:2, wayland:1, wayland:2")
    args = parser.parse_args()
    if args.only:
        kind, scale = args.only.split(":")
        (run_x11 if kind == "x11" else run_wayland)(args.binary, args.out, int(scale))
        return
    # Each display in a D-Bus session of its own: the accessibility bus ends with the display
    # that it was started for.
    kinds = []
    if shutil.which("openbox"):
        kinds.append("x11")
    else:
        print("openbox not installed: the X11 half is left out")
    try:
        from wayland import need_wayland
        need_wayland()
        kinds.append("wayland")
    except SystemExit:
        print("Weston or Qt's Wayland plugin not installed: the Wayland half is left out")
    if not kinds or not shutil.which("dbus-run-session"):
        sys.exit(SKIP)
    for kind in kinds:
        for scale in (1, 2):
            subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(__file__),
                            "--binary", args.binary, "--out", args.out, "--only",
                            "%s:%d" % (kind, scale)], check=True, timeout=240)
    print("e2e window hints: all checks passed")


if __name__ == "__main__":
    main()
