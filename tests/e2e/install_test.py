# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""Installs the Debian package for real and checks it as a desktop would see it: lintian on it
and its -dbgsym package, the package's own autopkgtest (debian/tests), the installed binary, the installed metadata, the desktop entry and its "busy CPU" action launched
under Xvfb, the menu's entry before and after a build-tree Skelvor registered itself, the MIME
lookup from the installed files, and a saved game opened with `gio open` by the build tree's
registration and by the package's; then removes the package and checks that nothing of it is
left.

It changes the system: it needs root, and it leaves alone a Skelvor that is already installed
(unless CI is set). Run it inside `dbus-run-session`."""

import argparse
import fcntl
import json
import os
import re
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from harness import SKIP, Session, need, wait_for  # noqa: E402

PACKAGE = "skelvor"
ENTRY = "/usr/share/applications/skelvor.desktop"
# A desktop session's PATH on Debian: root's lacks the games folder.
USER_PATH = "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games"
APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300", "--no-install-recommends"]

# What a menu knows of a desktop id: GLib's lookup, as GNOME and most menus use it.
MENU_QUERY = r"""
import json, sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
info = Gio.DesktopAppInfo.new(sys.argv[1])
names = [a.get_id() for a in Gio.AppInfo.get_all() if a.get_name() == "Skelvor" and a.should_show()]
default = Gio.AppInfo.get_default_for_type("application/x-skelvor", False)
print(json.dumps({
    "file": info.get_filename() if info else None,
    "exec": info.get_commandline() if info else None,
    "generic": info.get_generic_name() if info else None,
    "shown": names,
    "default": default.get_id() if default else None,
}))
"""


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=600, **kw)


def check(args, **kw):
    r = run(args, **kw)
    assert r.returncode == 0, "%s failed (%d):\n%s%s" % (" ".join(args), r.returncode, r.stdout, r.stderr)
    return r.stdout


def installed():
    r = run(["dpkg-query", "-W", "-f=${Status}", PACKAGE])
    return r.returncode == 0 and "install ok installed" in r.stdout


def menu(session):
    return json.loads(check([sys.executable, "-c", MENU_QUERY, "skelvor.desktop"], env=session.env))


# GLib guesses from the name alone, as a file manager lists a folder.
GUESS_QUERY = r"""
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
print(Gio.content_type_guess(sys.argv[1], None)[0])
"""


def content_types(session, path):
    """The type GLib gives a .skv file by its name, and the type `gio info` reports for it."""
    out = check(["gio", "info", "-a", "standard::content-type", path], env=session.env)
    m = re.search(r"standard::content-type: (\S+)", out)
    guess = check([sys.executable, "-c", GUESS_QUERY, os.path.basename(path)], env=session.env)
    return guess.strip(), m.group(1) if m else None


def skelvor_windows(session):
    r = session.run(["xdotool", "search", "--onlyvisible", "--class", "skelvor"])
    windows = []
    for wid in r.stdout.split():
        name = session.run(["xprop", "-id", wid, "_NET_WM_NAME"]).stdout
        pid = session.run(["xdotool", "getwindowpid", wid]).stdout.strip()
        if "Qt Selection Owner" not in name and pid.isdigit():
            windows.append((wid, int(pid), name.split("=", 1)[-1].strip().strip('"')))
    return windows


# The desktop entry's action, launched as a menu or a dock launches it.
ACTION_LAUNCH = r"""
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
Gio.DesktopAppInfo.new_from_filename(sys.argv[1]).launch_action(sys.argv[2], None)
"""


def started(session, exe):
    """The pid of the first Skelvor window's process, once one shows, checked to run exe."""
    windows = wait_for(lambda: skelvor_windows(session), timeout=60, what="a window of " + exe)
    pid = windows[0][1]
    assert os.readlink("/proc/%d/exe" % pid) == exe, (os.readlink("/proc/%d/exe" % pid), exe)
    return pid


def launch_action(session, action):
    """The installed entry's action launched, and the pid and command line of its program."""
    launched = subprocess.run([sys.executable, "-c", ACTION_LAUNCH, ENTRY, action],
                              env=session.env, timeout=60, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    assert launched.returncode == 0, launched
    pid = started(session, "/usr/games/skelvor")
    with open("/proc/%d/cmdline" % pid) as f:
        return pid, f.read().split("\0")


def state(stat):
    """The state letter of a /proc stat file; the name before it may hold spaces ("load 1")."""
    return open(stat).read().rsplit(")", 1)[1].split()[0]


def end(pid):
    os.kill(pid, signal.SIGTERM)
    wait_for(lambda: not os.path.exists("/proc/%d" % pid) or state("/proc/%d/stat" % pid) == "Z",
             timeout=30, what="Skelvor %d to end" % pid)


def gio_open(session, path):
    # What it starts keeps the output it inherits: give it none to hold open.
    opened = subprocess.run(["gio", "open", path], env=session.env, timeout=60,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    assert opened.returncode == 0, opened


def lintian(debs):
    """Lintian's tags, pedantic and informational ones too; none may be a warning or an error."""
    r = run(["lintian", "-I", "-E", "--pedantic", *debs])
    tags = [line for line in r.stdout.splitlines() if re.match(r"[EWIPX]: ", line)]
    for line in tags:
        print("lintian:", line)
    assert r.returncode == 0 and not any(t[0] in "EW" for t in tags), r.stdout + r.stderr
    return tags


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb", required=True)
    parser.add_argument("--source", required=True, help="the source tree the package was built from")
    parser.add_argument("--build-binary", required=True, help="a build-tree skelvor")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    # Stopped from outside, it still removes what it installed.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("install test: stopped"))
    if os.geteuid() != 0:
        print("install test: skipped: needs root (it installs and removes the package)")
        sys.exit(SKIP)
    need("apt-get", "dpkg-query", "lintian", "gio", "appstreamcli", "man", "autopkgtest")
    # Other checkouts on this machine may run the same test: one at a time.
    lock_dir = "/run/lock" if os.path.isdir("/run/lock") else tempfile.gettempdir()
    lock = open(os.path.join(lock_dir, "skelvor-install-test.lock"), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    if installed() and not os.environ.get("CI"):
        print("install test: skipped: Skelvor is installed on this machine, and the test would "
              "remove it (apt-get remove skelvor, or set CI=1, to run it)")
        sys.exit(SKIP)

    dbgsym = args.deb.replace("/%s_" % PACKAGE, "/%s-dbgsym_" % PACKAGE)
    assert os.path.exists(dbgsym), "no -dbgsym package beside " + args.deb
    tags = lintian([args.deb, dbgsym])
    files = [line.split(None, 5)[5].lstrip(".") for line in
             check(["dpkg-deb", "-c", args.deb]).splitlines()]
    files = [f.split(" -> ")[0] for f in files if not f.endswith("/")]

    check(APT + ["install", os.path.abspath(args.deb)], env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    try:
        assert installed()
        for f in files:
            assert os.path.exists(f), "not installed: " + f
        version = check(["skelvor", "--version"], env=dict(os.environ, PATH=USER_PATH,
                                                          SKELVOR_MIDI_DEVICE="none"))
        assert re.fullmatch(r"Skelvor \d+(\.\d+)+\n", version), repr(version)
        # Without --no-net: the metainfo holds no address that would have to be reached.
        out = run(["appstreamcli", "validate", "--pedantic", "--explain",
                   "/usr/share/metainfo/org.tolvane.skelvor.metainfo.xml"])
        assert out.returncode == 0, out.stdout
        out = run(["desktop-file-validate", ENTRY])
        assert out.returncode == 0 and not out.stdout.strip(), out.stdout
        copyright_file = open("/usr/share/doc/skelvor/copyright").read()
        assert copyright_file.startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                                         "copyright-format/1.0/\n"), copyright_file[:100]
        assert "\nLicense: MIT\n" in copyright_file
        assert "\nLicense: FSFAP\n" in copyright_file
        # The package's own tests, on the package installed here (-- null: this machine).
        out = run(["autopkgtest", "--output-dir", os.path.join(args.out, "autopkgtest"),
                   os.path.abspath(args.deb), os.path.abspath(args.source), "--", "null"])
        # Its summary shows both in the log on stderr and on stdout.
        results = dict.fromkeys(re.findall(r"^(\S+) +(PASS|FAIL|SKIP|FLAKY)\b.*$",
                                           out.stdout + out.stderr, re.M))
        print("autopkgtest:", ", ".join("%s %s" % r for r in results) or "no results")
        assert results and all(r[1] == "PASS" for r in results), results
        assert out.returncode == 0, out.stdout[-3000:] + out.stderr[-3000:]
        out = run(["man", "--warnings", "6", "skelvor"], env=dict(os.environ, MANWIDTH="80"))
        assert out.returncode == 0 and not out.stderr.strip(), out.stderr
        assert "multithreaded drawing" in out.stdout

        with Session(args.out) as s:
            s.env["PATH"] = USER_PATH
            # GIO calls every empty file text/plain without looking at its name (see the
            # README), so the file that is opened holds a byte; the empty one is reported.
            skv = os.path.join(s.home, "game.skv")
            with open(skv, "w") as f:
                f.write("\n")
            empty = os.path.join(s.home, "saved.skv")
            open(empty, "w").close()
            # The MIME lookup from the installed files alone: the user's data folder is empty.
            assert not os.path.exists(os.path.join(s.env["XDG_DATA_HOME"], "mime"))
            types = content_types(s, skv)
            assert types == ("application/x-skelvor",) * 2, types
            print("an empty .skv: by its name %s, by gio info %s" % content_types(s, empty))
            shown = menu(s)
            assert shown["file"] == ENTRY and shown["shown"] == ["skelvor.desktop"], shown
            assert shown["default"] == "skelvor.desktop", shown

            # A Skelvor run from its build tree registers that binary for the user, and its
            # entry hides the package's.
            build = s.start(args.build_binary)
            try:
                build.window()
                user_entry = os.path.join(s.env["XDG_DATA_HOME"], "applications/skelvor.desktop")
                wait_for(lambda: os.path.exists(user_entry), what="the build's registration")
                # A menu leaves it out once the build tree is gone.
                registered = wait_for(lambda: open(user_entry).read(), what="the build's entry")
                assert "\nTryExec=%s\n" % os.path.realpath(args.build_binary) in registered, registered
                print("menu after a build-tree start:", menu(s))
            finally:
                build.process.terminate()
                build.kill()
            # Its registration opens a saved game with it.
            gio_open(s, skv)
            end(started(s, os.path.realpath(args.build_binary)))

            # The installed entry launched as a desktop launches it.
            # What it starts keeps the output it inherits: give it none to hold open.
            launched = subprocess.run(["gio", "launch", ENTRY], env=s.env, timeout=60,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            assert launched.returncode == 0, launched
            windows = wait_for(lambda: skelvor_windows(s), timeout=60, what="the installed program's window")
            wid, pid, caption = windows[0]
            try:
                assert os.readlink("/proc/%d/exe" % pid) == "/usr/games/skelvor", os.readlink("/proc/%d/exe" % pid)
                assert caption == "Skelvor", caption
                s.screenshot("installed.png")
                # Its registration took the build's entry away: the menu shows the package's.
                wait_for(lambda: not os.path.exists(user_entry), what="the build's entry to go")
                shown = menu(s)
                print("menu after the installed program's start:", shown)
                assert shown["file"] == ENTRY, shown
                assert shown["exec"].startswith("/usr/games/skelvor"), shown
                assert shown["generic"] == "Multithreaded drawing game", shown
                assert shown["shown"] == ["skelvor.desktop"], shown
                assert content_types(s, skv) == ("application/x-skelvor",) * 2
            finally:
                end(pid)

            # The package's registration opens a saved game with the installed program.
            gio_open(s, skv)
            end(started(s, "/usr/games/skelvor"))

            # The action: one CPU for the whole process, and eight busy threads beside the game.
            pid, argv = launch_action(s, "busy-cpu")
            try:
                assert argv[1:5] == ["--cpus", "0", "--load", "8"], argv
                tasks = os.listdir("/proc/%d/task" % pid)
                allowed = {open("/proc/%d/task/%s/status" % (pid, t)).read().split(
                    "Cpus_allowed_list:")[1].split()[0] for t in tasks}
                assert allowed == {"0"}, allowed
                busy = [t for t in tasks if state("/proc/%d/task/%s/stat" % (pid, t)) == "R"]
                names = sorted(open("/proc/%d/task/%s/comm" % (pid, t)).read().strip() for t in tasks)
                print("the action's process: %d threads, %d runnable, all on CPU 0: %s"
                      % (len(tasks), len(busy), names))
                assert len(busy) >= 8, busy
                assert names.count("load 1") == 1 and sum(n.startswith("load ") for n in names) == 8, names
            finally:
                end(pid)

            # The other action: the same, with the threads window beside the game.
            pid, argv = launch_action(s, "watch-threads")
            try:
                assert argv[1:6] == ["--watch", "--cpus", "0", "--load", "8"], argv
                wait_for(lambda: "Skelvor threads" in [name for _, p, name in skelvor_windows(s)
                                                        if p == pid],
                         timeout=60, what="the threads window")
            finally:
                end(pid)
    finally:
        check(APT + ["remove", "--purge", PACKAGE], env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))

    assert not installed()
    left = [f for f in files if os.path.lexists(f)]
    assert not left, "left after removal: %s" % left
    found = check(["find", "/usr", "-name", "*skelvor*"]).split()
    assert not found, "left under /usr after removal: %s" % found
    print("install test: passed (lintian: %d informational tags)" % len(tags))


if __name__ == "__main__":
    main()
