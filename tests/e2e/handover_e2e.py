# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""Files handed from a start to the instance that runs: a file that cannot be opened, a flood of
hand-overs that fail, several starts at the same moment, and a frame window destroyed by another
client of the X server."""

import os
import re
import signal
import socket
import struct
import sys

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, parse_args, wait_for  # noqa: E402

# Rounds of simultaneous starts; each round starts this many at once.
ROUNDS = int(os.environ.get("SKELVOR_HANDOVER_ROUNDS", "6"))
AT_ONCE = 3


def recent_files(s):
    path = os.path.join(s.home, "config", "Tolvane sample Applications", "Skelvor.ini")
    try:
        with open(path, encoding="utf-8") as f:
            return re.findall(r"^File\d=(.*)$", f.read(), re.M)
    except OSError:
        return []


def alive(apps):
    return [a for a in apps if a.process.poll() is None]


def simultaneous_starts(s, binary, round_no):
    """Starts several instances with a file each at once: one window takes every file, the
    other starts end with success, and nothing goes wrong on the way (the file-type
    registrations collided once)."""
    files = []
    for i in range(AT_ONCE):
        files.append(os.path.join(s.home, "round%d-%d.skv" % (round_no, i)))
        open(files[-1], "w").close()
    apps = [s.start(binary, f) for f in files]
    try:
        wait_for(lambda: len(alive(apps)) == 1, timeout=30, what="all starts but one to end")
        survivor = alive(apps)[0]
        codes = [a.process.returncode for a in apps if a is not survivor]
        assert codes == [0] * (AT_ONCE - 1), "round %d: exit codes %r" % (round_no, codes)
        survivor.window()
        wait_for(lambda: set(files) <= set(recent_files(s)), timeout=20,
                 what="round %d: every file in the recent list (%r)" % (round_no, recent_files(s)))
        survivor.process.send_signal(signal.SIGTERM)
        survivor.process.wait(20)
    finally:
        errors = []
        for a in apps:
            if a.process.poll() is None:
                a.process.kill()
            _, err = a.process.communicate(timeout=10)
            errors.append(err)
    # The registrations, among others, report on stderr what went wrong.
    for err in errors:
        assert "skelvor: warning" not in err and "No such file" not in err, \
            "round %d: %s" % (round_no, err)


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"^VmRSS:\s+(\d+)", f.read(), re.M).group(1))


def flood(path, count, at_once=100):
    """Hands count paths that do not exist to the socket at path, as any process of the user
    could, at_once connections open at a time; the answers, by kind."""
    answers = {}
    open_peers = []

    def finish(peer):
        # The answer does not wait for a box, which waits for its user.
        peer.settimeout(20)
        try:
            answer = peer.recv(1)
        except socket.timeout:
            raise AssertionError("no answer within 20 s (%r so far)" % answers)
        answers[answer] = answers.get(answer, 0) + 1
        peer.close()
    for i in range(count):
        peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        peer.connect(path)
        name = ("/nowhere/missing-%d.skv" % i).encode()
        peer.sendall(struct.pack(">I", len(name)) + name)
        open_peers.append(peer)
        if len(open_peers) >= at_once:
            finish(open_peers.pop(0))
    for peer in open_peers:
        finish(peer)
    return answers


def alerts(app):
    return [n for n in app.nodes() if n.get_role_name() == "alert"]


def flooded(s, binary):
    """3,000 hand-overs of files that do not exist, faster than anyone reads a box: one box is
    open, the memory stays where it was, and a good file handed over after them opens."""
    # A program built with AddressSanitizer keeps what it frees in a quarantine of up to 256 MB,
    # which the flood would fill: without one, its memory is the program's own.
    asan = s.env.get("ASAN_OPTIONS", "")
    s.env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "quarantine_size_mb=0"
    with s.start(binary) as app:
        app.window()
        sock = os.path.join(s.env["XDG_RUNTIME_DIR"], "skelvor-%d" % os.getuid())
        wait_for(lambda: os.path.exists(sock), what="the hand-over socket")
        # One failure first, so that its box is there before the flood is measured.
        flood(sock, 1)
        box = app.find("alert", "Skelvor")
        before = rss_kb(app.process.pid)
        answers = flood(sock, 3000)
        assert set(answers) <= {b"N", b"B"} and answers.get(b"N", 0) > 0, answers
        # Whatever was still on its way in has arrived.
        wait_for(lambda: app.process.poll() is None and len(alerts(app)) >= 1, what="the box")
        after = rss_kb(app.process.pid)
        assert after <= before * 1.1, "RSS went from %d to %d kB" % (before, after)
        assert len(alerts(app)) == 1, "%d boxes" % len(alerts(app))
        good = os.path.join(s.home, "good.skv")
        open(good, "w").close()
        with s.start(binary, good) as second:
            assert second.wait_exit(30) == 0, second.stderr()
        wait_for(lambda: good in recent_files(s), what="the good file in the recent list")
        # Closing the box shows the next, which gathers the failures that came meanwhile.
        app.dismiss(box)
        second_box, text = app.message_box("Skelvor")
        assert "を開けませんでした。" in text, text
        app.dismiss(second_box)
        assert alerts(app) == [], "a third box"
        print("flood: answers %r, RSS %d -> %d kB" % (answers, before, after))


def main():
    args = parse_args()
    with Session(args.out) as s:
        # A file that cannot be opened, named while an instance runs: the start that named it
        # says so and fails; the running instance shows nothing.
        with s.start(args.binary) as first:
            first.window()
            missing = os.path.join(s.home, "missing.skv")
            with s.start(args.binary, missing) as second:
                assert second.refused_file(missing) != 0
            assert "alert" not in [n.get_role_name() for n in first.nodes()], \
                "the running instance shows a box"

        flooded(s, args.binary)

        for round_no in range(ROUNDS):
            simultaneous_starts(s, args.binary, round_no)

        # The frame's window destroyed by another client: the program ends as if closed, and a
        # later start with a file opens a window of its own.
        with s.start(args.binary) as app:
            wid = app.window()
            s.run(["xdotool", "windowclose", wid])
            assert app.wait_exit(20) == 0
        doc = os.path.join(s.home, "after.skv")
        open(doc, "w").close()
        with s.start(args.binary, doc) as app:
            app.window()
            assert app.process.poll() is None, "the start ended without a window"
    print("e2e handover: all checks passed")


if __name__ == "__main__":
    main()
