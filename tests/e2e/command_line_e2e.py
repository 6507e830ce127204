# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""The real binary's command line, without a display and with no sound server to reach: an
answer (--help, --version, a usage error) prints only itself and opens no sound output, with or
without the toolkit's options beside it; a start with the toolkit's options in either form
reaches the toolkit (Qt's offscreen platform, though no display is set) and opens the music's
output, and says in a line of its own that the game goes on without it; a start that hands its
file over to the running instance opens no output and says nothing of one."""

import os
import re
import subprocess
import sys
import tempfile
import time

from harness import parse_args, wait_for

TRY_HELP = "Try 'skelvor --help' for more information.\n"

# arguments, exit status, what stdout is (a pattern), what stderr is (exactly)
ANSWERS = [
    (["--help"], 0, r"Usage: skelvor \[OPTION\]\.\.\. \[FILE\.skv\]\n(.*\n)+", ""),
    (["-platform", "offscreen", "-style=fusion", "--help"], 0, r"Usage: skelvor (.*\n)+", ""),
    (["--version"], 0, r"Skelvor [0-9.]+\n", ""),
    (["-platform=offscreen", "--version"], 0, r"Skelvor [0-9.]+\n", ""),
    (["--bogus"], 2, "", "skelvor: unknown option '--bogus'\n" + TRY_HELP),
    (["-platform"], 2, "", "skelvor: option '-platform' needs a value\n" + TRY_HELP),
    (["-display=:1", "-sync"], 2, "", "skelvor: unknown option '-sync'\n" + TRY_HELP),
    (["--load", "x"], 2, "",
     "skelvor: option '--load': 'x' is no number of threads from 0 to 256\n" + TRY_HELP),
    (["--cpus", "1023"], 2, "",
     "skelvor: option '--cpus': CPU 1023 is not available to this process\n" + TRY_HELP),
    (["a.skv", "b.skv"], 2, "", "skelvor: more than one file named: 'b.skv'\n" + TRY_HELP),
    # Qt would read these whole, for ever or into its memory.
    (["-stylesheet", "/dev/zero"], 2, "",
     "skelvor: option '-stylesheet': '/dev/zero' is not a regular file\n" + TRY_HELP),
    (["-platform=offscreen", "-qwindowicon=/"], 2, "",
     "skelvor: option '-qwindowicon': '/' is not a regular file\n" + TRY_HELP),
]

# What the music's output says when it cannot open, here where nothing plays: the player's own
# text, then one line on what to try.
NO_MUSIC = re.compile(r"^(Wan't open MIDI output device|No MIDI output devices)\n"
                      r"skelvor: the game goes on without music; [^\n]*timgm6mb-soundfont[^\n]*"
                      r"sound server[^\n]*SKELVOR_MIDI_DEVICE[^\n]*\n", re.M)


def handed_over(binary, env, home, failures):
    """A running instance, and a start that hands it a file: that start ends with status 0, says
    nothing, of the music's output neither, where the running one says why it is silent, and
    has registered the file type."""
    # A runtime folder of their own: the earlier starts' socket may still lie in the other.
    runtime = os.path.join(home, "runtime-handover")
    os.makedirs(runtime, mode=0o700)
    env = dict(env, XDG_RUNTIME_DIR=runtime)
    socket = os.path.join(runtime, "skelvor-%d" % os.getuid())
    doc = os.path.join(home, "handed.skv")
    open(doc, "w").close()
    with open(os.path.join(home, "first-stderr"), "w+") as err:
        first = subprocess.Popen([binary, "-platform", "offscreen"], env=env,
                                 stdout=subprocess.DEVNULL, stderr=err)
        try:
            wait_for(lambda: os.path.exists(socket) or first.poll() is not None, timeout=60,
                     what="the running instance's socket")
            # A data folder of its own: a start that only hands its file over, and so never runs
            # its event loop, still registers the file type, as it ends.
            data = os.path.join(home, "data-handover")
            second = subprocess.run([binary, "-platform", "offscreen", doc],
                                    env=dict(env, XDG_DATA_HOME=data),
                                    capture_output=True, text=True, timeout=60)
            if (second.returncode, second.stderr) != (0, ""):
                failures.append("a hand-over: status %d, stderr %r" % (second.returncode, second.stderr))
            if not os.path.exists(os.path.join(data, "applications", "skelvor.desktop")):
                failures.append("a hand-over registered no file type")
        finally:
            first.terminate()
            first.wait(timeout=60)
        err.seek(0)
        said = err.read()
    if not NO_MUSIC.search(said):
        failures.append("the running instance did not say why it is silent: %r" % said)


def environment(home):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "SKELVOR_MIDI_DEVICE")}
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
               XDG_CACHE_HOME=home + "/cache", XDG_RUNTIME_DIR=runtime,
               PULSE_SERVER="unix:" + home + "/no-sound-server",
               DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + home + "/no-system-bus")
    return env


def main():
    args = parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        for arguments, status, out, err in ANSWERS:
            run = subprocess.run([args.binary] + arguments, env=env, capture_output=True,
                                 text=True, timeout=60)
            if (run.returncode, run.stderr) != (status, err) or not re.fullmatch(out, run.stdout):
                failures.append("%s: status %d, stdout %r, stderr %r"
                                % (arguments, run.returncode, run.stdout[:80], run.stderr))

        # Real starts: the toolkit gets its platform from the command line (without it, no
        # display would be set), the window comes up (the file types get registered), and the
        # music's output is tried as the window is made.
        for arguments in (["-platform", "offscreen", "-qwindowgeometry", "300x200"],
                          ["-platform=offscreen", "-style=fusion", "-reverse"]):
            entry = os.path.join(env["XDG_DATA_HOME"], "applications", "skelvor.desktop")
            if os.path.exists(entry):
                os.remove(entry)
            with open(os.path.join(home, "stderr"), "w+") as err:
                process = subprocess.Popen([args.binary] + arguments, env=env,
                                           stdout=subprocess.DEVNULL, stderr=err)

                def said():
                    err.seek(0)
                    return err.read()
                try:
                    wait_for(lambda: (os.path.exists(entry) and NO_MUSIC.search(said()))
                             or process.poll() is not None,
                             timeout=60, what="the window of %s" % arguments)
                    if process.poll() is not None:
                        failures.append("%s: ended with status %d" % (arguments, process.returncode))
                except AssertionError:
                    failures.append("%s: no window with the music's output tried and told within "
                                    "60 s: %r" % (arguments, said()))
                finally:
                    process.terminate()
                    process.wait(timeout=60)
        handed_over(args.binary, env, home, failures)
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
