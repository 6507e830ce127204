# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""Without XDG_RUNTIME_DIR the hand-over's files live in the shared temporary folder, where
another user can plant things first. For each thing an attacker plants (links, pipes, folders,
a held lock), a victim starts the program with a file and then again with another: the victim
writes nothing outside its own folder, no start waits, and the second start reaches the first,
or, where the folder's name is taken, is told so and opens a window of its own.

Needs root, to be two users; exits 77 (skipped) otherwise."""

import os
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from harness import OtherUser, Session, need, parse_args, skip, wait_for  # noqa: E402

# User ids of this run's own.
VICTIM = 200000 + os.getpid() % 50000 * 2
ATTACKER = VICTIM + 1
# The old start gave up after this long: a start that takes it has waited.
HAND_OVER_S = 10


def as_attacker(*command):
    return ["setpriv", "--reuid=%d" % ATTACKER, "--regid=%d" % ATTACKER, "--clear-groups",
            *command]


def plant(case, shared, bait):
    """Plants what the case names as the attacker; returns the processes to end afterwards."""
    folder = os.path.join(shared, "skelvor-runtime-%d" % VICTIM)
    lock = os.path.join(shared, "skelvor-%d.lock" % VICTIM)
    socket = os.path.join(shared, "skelvor-%d" % VICTIM)
    run = lambda *c: subprocess.run(as_attacker(*c), check=True)  # noqa: E731
    if case == "links and a pipe at the files' names":
        run("ln", "-s", os.path.join(bait, "made-by-the-victim"), lock)
        run("mkfifo", socket)
        run("ln", "-s", bait, os.path.join(shared, "skelvor-runtime"))
        return []
    if case in ("a held lock at the lock's name", "a held lock in a runtime folder open to all"):
        run("touch", lock)
        # A group of its own, so that the lock's holder and its sleep end together.
        holder = subprocess.Popen(as_attacker("flock", lock, "sleep", "600"),
                                  start_new_session=True)
        wait_for(lambda: subprocess.run(["flock", "-n", lock, "true"]).returncode != 0,
                 what="the attacker's lock")
        return [holder]
    if case == "a link at the folder's name":
        run("ln", "-s", bait, folder)
    elif case == "another user's folder at the folder's name":
        run("mkdir", "-m", "0777", folder)
    elif case == "a pipe at the folder's name":
        run("mkfifo", folder)
    return []


CASES = [
    # (what is planted, whether the hand-over still works)
    ("links and a pipe at the files' names", True),
    ("a held lock at the lock's name", True),
    # XDG_RUNTIME_DIR naming the shared folder itself: not the victim's alone, so the private
    # folder serves, and the attacker's lock there keeps nobody waiting.
    ("a held lock in a runtime folder open to all", True),
    ("a link at the folder's name", False),
    ("another user's folder at the folder's name", False),
    ("a pipe at the folder's name", False),
]


def check_case(s, binary, case, hands_over):
    shared = os.path.join(s.home, "tmp")
    if os.path.lexists(shared):
        shutil.rmtree(shared)
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    bait = os.path.join(shared, "attacker")
    subprocess.run(as_attacker("mkdir", "-m", "0777", bait), check=True)
    helpers = plant(case, shared, bait)
    home = os.path.join(s.home, "victim")
    if os.path.exists(home):
        shutil.rmtree(home)
    binary = OtherUser.make_home(home, VICTIM, binary)
    docs = []
    for name in ("first.skv", "second.skv"):
        docs.append(os.path.join(home, name))
        open(docs[-1], "w").close()
        os.chown(docs[-1], VICTIM, VICTIM)
    env = {"TMPDIR": shared}
    open_runtime = case == "a held lock in a runtime folder open to all"
    if open_runtime:
        env["XDG_RUNTIME_DIR"] = shared

    first = OtherUser(s, binary, VICTIM, home, docs[0], env=env)
    second = None
    try:
        wid = first.wait_window("Globes|Skelvor", "%s: the first window" % case)
        started = time.monotonic()
        second = OtherUser(s, binary, VICTIM, home, docs[1], env=env)
        if hands_over:
            wait_for(lambda: second.process.poll() is not None, timeout=60,
                     what="%s: the second start to end" % case)
            took = time.monotonic() - started
            status, _, err = second.end()
            assert status == 0, "%s: the second start ended with %s:\n%s" % (case, status, err)
            assert took < HAND_OVER_S, "%s: the second start took %.1f s" % (case, took)
            assert first.windows("Globes|Skelvor") == [wid], case
        else:
            second.wait_window("Globes|Skelvor", "%s: the second start's own window" % case)
            took = time.monotonic() - started
            assert took < HAND_OVER_S, "%s: the second window took %.1f s" % (case, took)
    finally:
        _, _, first_err = first.end()
        second_err = second.end()[2] if second else ""
        for helper in helpers:
            os.killpg(helper.pid, signal.SIGKILL)
            helper.wait()

    warned = "is not a folder of this user's own" in first_err
    assert warned != hands_over, "%s: warning %s:\n%s" % (case, warned, first_err)
    if not hands_over:
        assert "is not a folder of this user's own" in second_err, second_err
    assert "Unknown error" not in first_err + second_err, first_err + second_err
    said = "XDG_RUNTIME_DIR %s is not this user's private folder" % shared
    assert (said in first_err) == open_runtime, "%s: %s" % (case, first_err)
    # Nothing reached the attacker's folder; the victim's own folder is its alone.
    assert os.listdir(bait) == [], "%s: %r" % (case, os.listdir(bait))
    folder = os.path.join(shared, "skelvor-runtime-%d" % VICTIM)
    if hands_over:
        info = os.lstat(folder)
        assert info.st_uid == VICTIM and (info.st_mode & 0o7777) == 0o700 and \
            os.path.isdir(folder) and not os.path.islink(folder), case
    for name in os.listdir(shared):
        path = os.path.join(shared, name)
        # runtime-<user>: Qt's own stand-in for XDG_RUNTIME_DIR, which Qt checks likewise.
        assert os.lstat(path).st_uid == ATTACKER or name == os.path.basename(folder) or \
            name.startswith("runtime-"), "%s: the victim made %s" % (case, name)
    print("%s: %s in %.1f s" % (case, "handed over" if hands_over else "a window of its own",
                                took))


def main():
    args = parse_args()
    if os.getuid() != 0:
        skip("needs root to be two users")
    need("setpriv", "flock")
    with Session(args.out) as s:
        os.chmod(s.home, 0o755)
        for case, hands_over in CASES:
            check_case(s, args.binary, case, hands_over)
    print("e2e shared temporary folder: all checks passed")


if __name__ == "__main__":
    main()
