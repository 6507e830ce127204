#!/usr/bin/python3
"""The Option dialog in a real window, read through the accessibility tree.

Run under a session bus of its own:
    dbus-run-session -- /usr/bin/python3 tests/e2e_options.py build/app/skelvor [shot.png]
Starts Xvfb when DISPLAY is not set, opens the dialog from the menu bar, checks its caption, the
seven priority names of both lists in order and the names of its controls, optionally saves a
screenshot, then closes the dialog with Escape and the program with its Exit command.
"""

import os
import subprocess
import sys
import tempfile
import time

import pyatspi

NAMES = [
    "THREAD_PRIORITY_TIME_CRITICAL", "THREAD_PRIORITY_HIGHEST", "THREAD_PRIORITY_ABOVE_NORMAL",
    "THREAD_PRIORITY_NORMAL", "THREAD_PRIORITY_BELOW_NORMAL", "THREAD_PRIORITY_LOWEST",
    "THREAD_PRIORITY_IDLE",
]
DEADLINE_S = 30


def wait_for(what, probe):
    end = time.monotonic() + DEADLINE_S
    while time.monotonic() < end:
        found = probe()
        if found:
            return found
        time.sleep(0.2)
    raise SystemExit(f"FAIL: timed out waiting for {what}")


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def label_of(node):
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return " ".join(relation.getTarget(i).name for i in range(relation.getNTargets()))
    return None


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def find_dialog(app):
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.name == "Option":
            return window
    return None


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    program = os.path.abspath(sys.argv[1])
    shot = sys.argv[2] if len(sys.argv) > 2 else None
    xvfb = None
    if not os.environ.get("DISPLAY"):
        display = ":%d" % (90 + os.getpid() % 100)
        xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.environ["DISPLAY"] = display
        time.sleep(1)
    home = tempfile.mkdtemp(prefix="skelvor-e2e-")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/config",
               XDG_RUNTIME_DIR=home, QT_QPA_PLATFORM="xcb", SKELVOR_MIDI_DEVICE="none",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    game = subprocess.Popen([program], env=env)
    failures = []
    try:
        app = wait_for("the program in the accessibility tree", lambda: find_app(game.pid))
        frame = wait_for("the main window", lambda: [
            w for w in subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(game.pid), "--name",
                                       "Skelvor"], capture_output=True, text=True).stdout.split()])
        xdotool("windowfocus", "--sync", frame[-1])
        xdotool("key", "alt+o")
        dialog = wait_for("the Option dialog", lambda: find_dialog(app))

        lists = [n for n in walk(dialog) if n.getRole() == pyatspi.ROLE_COMBO_BOX]
        if len(lists) != 2:
            failures.append(f"expected 2 lists, found {len(lists)}")
        for combo in lists:
            items = [n.name for n in walk(combo) if n.getRole() == pyatspi.ROLE_LIST_ITEM]
            if items != NAMES:
                failures.append(f"list {combo.name!r} holds {items}")
        # A list's name is its text; its label is the relation "labelled by".
        labels = sorted(label_of(c) for c in lists)
        if labels != ["Globes:", "Runner:"]:
            failures.append(f"lists are labelled {labels}")
        buttons = [n.name for n in walk(dialog) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON]
        for wanted in ["OK", "Cancel", "Help!"]:
            if wanted not in buttons:
                failures.append(f"no button {wanted!r} among {buttons}")
        texts = [n.name for n in walk(dialog) if n.getRole() == pyatspi.ROLE_TEXT]
        if "Number of Globes" not in texts:
            failures.append(f"the count field is not named by its group: {texts}")

        if shot:
            subprocess.run(["import", "-window", "root", shot], check=True)
        xdotool("key", "Escape")
        wait_for("the dialog to close", lambda: find_dialog(app) is None)
        xdotool("windowfocus", "--sync", frame[-1])
        xdotool("key", "alt+x")
        game.wait(timeout=DEADLINE_S)
    finally:
        if game.poll() is None:
            game.terminate()
            game.wait(timeout=10)
        if xvfb:
            xvfb.terminate()
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        raise SystemExit(1)
    print("PASS: the Option dialog reads right through the accessibility tree")


if __name__ == "__main__":
    main()
