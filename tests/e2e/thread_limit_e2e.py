# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""A process limit that leaves room for the runner and no thread more: an ordinary user whose
RLIMIT_NPROC is the threads the program runs before a game, plus one. The game is played to its
score box (the first globe and the collision's bell get no thread of their own), and --load asks
for more busy threads than the limit allows: the program says how many it started and opens its
window. Nothing ends with an abort.

Needs root, to run the program as a user of its own (whose thread count nobody else adds to)
under prlimit; exits 77 (skipped) otherwise."""

import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, parse_args, wait_for  # noqa: E402

# A user id of its own: other tests run as nobody, and their threads would count.
UID = 62201


def skip(why):
    print("skipped: %s" % why)
    sys.exit(77)


class LimitedRun:
    """The program started as UID, under an RLIMIT_NPROC of nproc (none when None)."""

    def __init__(self, session, binary, home, nproc, *args):
        self.session = session
        env = {
            "PATH": "/usr/bin:/bin",
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
            "DISPLAY": session.display,
            "QT_QPA_PLATFORM": "xcb",
            "SKELVOR_MIDI_DEVICE": "none",
        }
        limit = ["prlimit", "--nproc=%d:%d" % (nproc, nproc)] if nproc else []
        self.process = subprocess.Popen(
            limit + ["setpriv", "--reuid=%d" % UID, "--regid=%d" % UID, "--clear-groups",
                     binary, *args],
            env=env, cwd=home, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def threads(self):
        # The program itself is the child of setpriv's exec (prlimit execs too): same pid.
        try:
            return len(os.listdir("/proc/%d/task" % self.process.pid))
        except FileNotFoundError:
            return 0

    def windows(self, name):
        r = self.session.run(["xdotool", "search", "--all", "--pid", str(self.process.pid),
                              "--onlyvisible", "--name", name])
        return r.stdout.split()

    def running(self, what):
        if self.process.poll() is not None:
            out, err = self.process.communicate()
            raise AssertionError("the program ended (status %s) before %s; its stderr:\n%s"
                                 % (self.process.returncode, what, err))
        return True

    def wait_window(self, name, what):
        return wait_for(lambda: self.running(what) and self.windows(name), timeout=60,
                        what=what)[0]

    def end(self):
        """Ends the program (TERM) and returns its status and stderr."""
        if self.process.poll() is None:
            self.process.terminate()
        try:
            out, err = self.process.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, err = self.process.communicate()
        return self.process.returncode, out, err


def main():
    args = parse_args()
    if os.getuid() != 0:
        skip("needs root to run the program as a user of its own")
    for tool in ("prlimit", "setpriv"):
        if not shutil.which(tool):
            skip("%s is not installed" % tool)
    with Session(args.out) as s:
        home = os.path.join(s.home, "limited")
        os.makedirs(os.path.join(home, "runtime"), mode=0o700)
        binary = os.path.join(home, "skelvor")
        shutil.copy(args.binary, binary)
        for root, dirs, files in os.walk(home):
            for name in dirs + files + ["."]:
                os.chown(os.path.join(root, name), UID, UID)
        os.chmod(s.home, 0o755)

        # What the program runs before a game, once it has settled.
        free = LimitedRun(s, binary, home, None)
        try:
            free.wait_window("^Skelvor$", "the window")
            counts = []
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and (len(counts) < 10 or len(set(counts[-10:])) > 1):
                counts.append(free.threads())
                time.sleep(0.1)
            before_game = counts[-1]
        finally:
            free.end()
        assert before_game > 0, "no threads counted"

        # Room for the runner and nothing more: the first globe and the bell are refused.
        limited = LimitedRun(s, binary, home, before_game + 1, "--stats")
        try:
            wid = limited.wait_window("^Skelvor$", "the window")
            s.run(["xdotool", "windowfocus", "--sync", wid])
            s.run(["xdotool", "key", "--window", wid, "alt+s"])
            wait_for(lambda: limited.running("the start") and limited.windows("^Globes Strat:"),
                     timeout=30, what="the start caption")
            # The runner meets the field's edge by itself; the box comes with the points.
            box = limited.wait_window("^Skelvor$", "the score box")
            assert box != wid, "the frame's caption went back to the program's name"
            time.sleep(0.5)
            limited.running("the box was looked at")
        finally:
            status, out, err = limited.end()
        assert "terminate called" not in err and "Aborted" not in err, err
        assert status in (0, -15, 143), "status %s; stderr:\n%s" % (status, err)
        assert re.search(r"^runner ", out, re.M), "the runner did not run:\n%s" % out
        print("threads before a game: %d; the game under a limit of %d ended with a score box"
              % (before_game, before_game + 1))

        # More busy threads than the limit allows.
        loaded = LimitedRun(s, binary, home, before_game + 24, "--load", "256")
        try:
            loaded.wait_window("^Skelvor$", "the window with --load")
        finally:
            status, out, err = loaded.end()
        started = re.search(r"option '--load': started (\d+) of 256 busy threads", err)
        assert started, "no word of the threads started; stderr:\n%s" % err
        assert int(started.group(1)) < 256, err
        assert "terminate called" not in err, err
        print("--load 256 under a limit of %d: %s busy threads started"
              % (before_game + 24, started.group(1)))
    print("e2e thread limit: all checks passed")


if __name__ == "__main__":
    main()
