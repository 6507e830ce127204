# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""The real window under ThreadSanitizer: random input (arrow keys, the menus' keys, Return and
Escape for the boxes and dialogs, clicks anywhere in the window) for SKELVOR_SOAK_SECONDS (600 by
default), the program started anew whenever the input has ended it. With halt_on_error=1 (the
tsan preset) the first report of a race ends the program, and the soak fails with it.

Unlike the end-to-end tests this runs without the accessibility bridge and without a session
bus: Qt's D-Bus thread hands its objects to the main thread inside the uninstrumented Qt, where
ThreadSanitizer cannot see the hand-over, and a suppression for that would have to name Qt's
event loop, which runs every handler of the program's own too. What the soak does not reach by
itself, a game's end and the Options dialog, its keys reach at random."""

import os
import random
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import need, parse_args, wait_for  # noqa: E402

SECONDS = float(os.environ.get("SKELVOR_SOAK_SECONDS", "600"))
# The keys, as xdotool names them: steering, the menu bar's Alt keys but Exit's, and what
# closes a box or a dialog or moves within it. Exit comes rarely. Not Ctrl+O nor Ctrl+S: Qt's
# file dialog is Qt's alone (the program only asks it for a path), and its threads (the file
# information gatherer, the thread pool) hand strings to the main thread inside the
# uninstrumented Qt; their reports name nothing but Qt's string functions, and suppressing
# those would hide the program's own races on strings too.
KEYS = ["Left", "Right", "Up", "Down"] * 6 + ["alt+s"] * 4 + ["alt+o", "alt+h", "Return",
        "Escape", "Escape", "Tab", "space", "Up", "Down", "ctrl+n"]
EXIT_EVERY = 400  # inputs between two exits from the menu, on average


def main():
    args = parse_args()
    need("Xvfb", "xdotool", "xprop")
    seed = int(os.environ.get("SKELVOR_SOAK_SEED", str(int(time.time()))))
    rng = random.Random(seed)
    home = tempfile.mkdtemp(prefix="skelvor-soak-")
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "800x600x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            process_group=0)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        display = ":" + f.readline().strip()
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700)
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("DBUS_", "QT_", "WAYLAND", "AT_SPI"))}
    env.update(DISPLAY=display, HOME=home, XDG_CONFIG_HOME=home + "/config",
               XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache",
               XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="0",
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + home + "/no-session-bus",
               DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + home + "/no-system-bus",
               SKELVOR_MIDI_DEVICE=os.environ.get("SKELVOR_MIDI_DEVICE", "none"))

    def xdotool(*a):
        return subprocess.run(["xdotool", *a], env=env, capture_output=True, text=True,
                              timeout=30)

    def refocus():
        # Without a window manager, the focus goes nowhere when a box or dialog closes: give
        # it to the program's newest window (a box or dialog, if one is open).
        ids = xdotool("search", "--all", "--pid", str(app.pid), "--onlyvisible",
                      "--name", ".").stdout.split()
        if ids:
            xdotool("windowfocus", ids[-1])

    app = None
    starts = inputs = 0
    games = set()  # the captions of games seen, each with its points
    deadline = time.monotonic() + SECONDS
    failure = None
    try:
        while time.monotonic() < deadline and failure is None:
            if app is None or app.poll() is not None:
                if app is not None:
                    err = app.stderr.read()
                    if app.returncode != 0:
                        failure = "status %d after %d inputs:\n%s" % (app.returncode, inputs, err)
                        break
                app = subprocess.Popen([args.binary], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, text=True)
                starts += 1

                def window():
                    if app.poll() is not None:
                        return "gone"
                    ids = xdotool("search", "--all", "--pid", str(app.pid), "--onlyvisible",
                                  "--name", "Skelvor").stdout.split()
                    return ids[0] if ids else None
                wid = wait_for(window, timeout=120, what="the window")
                if wid == "gone":
                    continue
                xdotool("windowfocus", wid)
            inputs += 1
            if inputs % 10 == 0:
                refocus()
            if inputs % 40 == 0:
                caption = subprocess.run(["xprop", "-id", wid, "_NET_WM_NAME"], env=env,
                                         capture_output=True, text=True, timeout=30).stdout
                if "Points:" in caption or "Strat:" in caption:
                    games.add((starts, caption.split("=", 1)[1].strip()))
            if rng.randrange(EXIT_EVERY) == 0:
                xdotool("key", "Escape", "Escape", "alt+x")
            elif rng.random() < 0.25:
                xdotool("mousemove", "--window", wid, str(rng.randrange(400)),
                        str(rng.randrange(300)), "click", "1")
            else:
                xdotool("key", rng.choice(KEYS))
            time.sleep(rng.choice([0.01, 0.05, 0.2]))
        if failure is None and app is not None and app.poll() is None:
            # The end from the menu, so that the program's own exit is checked too; a box or
            # dialog still open takes the first Escapes.
            for _ in range(6):
                refocus()
                xdotool("key", "Escape", "Escape", "Return", "alt+x")
                try:
                    app.wait(15)
                    break
                except subprocess.TimeoutExpired:
                    pass
            else:
                app.send_signal(signal.SIGKILL)
                app.wait()
            err = app.stderr.read()
            if app.returncode not in (0, -signal.SIGKILL):
                failure = "status %d at the end:\n%s" % (app.returncode, err)
    finally:
        if app is not None and app.poll() is None:
            app.kill()
            app.wait()
        xvfb.terminate()
        xvfb.wait(10)
        subprocess.run(["rm", "-rf", home])
    if not failure and not games and SECONDS >= 60:
        failure = "no game was seen running in %d inputs" % inputs
    if failure:
        print("FAIL (seed %d): %s" % (seed, failure))
        sys.exit(1)
    print("tsan soak: %d inputs in %.0f s, %d starts, %d captions of running games, seed %d: "
          "no report" % (inputs, SECONDS, starts, len(games), seed))


if __name__ == "__main__":
    main()
