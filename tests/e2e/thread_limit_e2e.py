# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""A process limit that leaves room for the runner and no thread more: an ordinary user whose
RLIMIT_NPROC is the threads the program runs before a game, plus one. The game is played to its
score box (the first globe and the collision's bell get no thread of their own), and --load asks
for more busy threads than the limit allows: the program says how many it started and opens its
window. A limit that leaves no room for the toolkit's own threads is said, and the program ends
with status 1. Nothing ends with an abort, nothing hangs.

Needs root, to run the program as a user of its own (whose thread count nobody else adds to)
under prlimit; exits 77 (skipped) otherwise."""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import OtherUser, Session, need, parse_args, skip, wait_for  # noqa: E402

# A user id of this run's own: other tests run as nobody, another run of this test may run at
# the same time, and their threads would count.
UID = 100000 + os.getpid() % 50000


def others():
    """The threads of UID's processes that run now."""
    count = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.stat("/proc/" + pid).st_uid == UID:
                count += len(os.listdir("/proc/%s/task" % pid))
        except FileNotFoundError:
            pass
    return count


def main():
    args = parse_args()
    if os.getuid() != 0:
        skip("needs root to run the program as a user of its own")
    need("prlimit", "setpriv")
    with Session(args.out) as s:
        home = os.path.join(s.home, "limited")
        binary = OtherUser.make_home(home, UID, args.binary)
        os.makedirs(os.path.join(home, "runtime"), mode=0o700)
        os.chown(os.path.join(home, "runtime"), UID, UID)
        os.chmod(s.home, 0o755)
        env = {"XDG_RUNTIME_DIR": os.path.join(home, "runtime")}

        # What the program runs before a game, once it has settled.
        free = OtherUser(s, binary, UID, home, env=env)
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

        # Room for the runner and nothing more: the first globe and the bell are refused. The
        # limit counts every thread of the user, a process of the user left running elsewhere
        # included.
        before_game += others()
        limited = OtherUser(s, binary, UID, home, "--stats", nproc=before_game + 1, env=env)
        try:
            wid = limited.wait_window("^Skelvor$", "the window")
            s.run(["xdotool", "windowfocus", "--sync", wid])
            s.run(["xdotool", "key", "--window", wid, "alt+s"])
            wait_for(lambda: limited.running("the start") and limited.windows("^Globes Strat:"),
                     timeout=30, what="the start caption")
            # The runner meets the field's edge by itself; the box comes with the points.
            box = limited.wait_window("^Skelvor$", "the score box")
            assert box != wid, "the frame's caption went back to the program's name"
            # Answered, the box closes: the program has come through the game's end and the
            # bell, and takes keys again.
            s.run(["xdotool", "windowfocus", "--sync", box])
            s.run(["xdotool", "key", "--window", box, "Return"])
            wait_for(lambda: limited.running("the box was answered") and
                     box not in limited.windows("^Skelvor$"), timeout=30, what="the box to close")
        finally:
            status, out, err = limited.end()
        assert "terminate called" not in err and "Aborted" not in err, err
        assert status in (0, -15, 143), "status %s; stderr:\n%s" % (status, err)
        assert re.search(r"^runner ", out, re.M), "the runner did not run:\n%s" % out
        print("threads before a game: %d; the game under a limit of %d ended with a score box"
              % (before_game, before_game + 1))

        # More busy threads than the limit allows.
        loaded = OtherUser(s, binary, UID, home, "--load", "256", nproc=before_game + 24,
                           env=env)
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

        # No room for the toolkit's own threads, on which Qt would wait for good: the program
        # says so and ends.
        starved = OtherUser(s, binary, UID, home, nproc=others() + 2, env=env)
        try:
            starved.process.wait(60)
        finally:
            status, out, err = starved.end()
        assert status == 1, "status %s; stderr:\n%s" % (status, err)
        assert "cannot open a window: the system gives no more threads" in err, err
    print("e2e thread limit: all checks passed")


if __name__ == "__main__":
    main()
