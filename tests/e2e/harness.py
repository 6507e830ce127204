# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""Runs the real skelvor binary in a real X window (Xvfb) and reads it from outside: the
caption with xprop, menus, dialogs and message boxes through the accessibility tree (AT-SPI).

Run a script that uses it inside `dbus-run-session`, so that it has a session bus of its own."""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77  # CTest's SKIP_RETURN_CODE for these tests


# The menu bar's items, in their order.
MENU = ["Exit", "Start", "Option...", "Help"]
# A time of day as the caption shows it.
TIME = r"[0-2][0-9]:[0-5][0-9]:[0-6][0-9]"


def skip(why):
    print("skipped: %s" % why)
    sys.exit(SKIP)


def need(*tools):
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        skip("not installed: " + " ".join(missing))


def parse_args():
    """The arguments every end-to-end script takes: the binary and the folder for screenshots."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--out", required=True)
    return parser.parse_args()


def _tree_changed_under(error):
    """An accessibility call that failed because the object went away while it was read: the
    tree changes as boxes close, so the caller reads it again."""
    try:
        from gi.repository import GLib
    except ImportError:
        return False
    return isinstance(error, GLib.Error)


def wait_for(pred, timeout=20.0, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = pred()
        except Exception as error:
            if not _tree_changed_under(error) or time.monotonic() > deadline:
                raise
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def gone(app, role, name):
    """A condition for wait_for: no accessible of that role and name is left in the program."""
    return lambda: not any(n.get_role_name() == role and n.get_name() == name for n in app.nodes())


def settled(read, ok, timeout=20.0):
    """What read() returns once ok() accepts it: a part of the tree just shown may still be
    filling or changing. After the deadline, the last value read, for the caller's assert."""
    last = None

    def attempt():
        nonlocal last
        last = read()
        return ok(last)
    try:
        wait_for(attempt, timeout, what="a settled reading")
    except AssertionError:
        pass
    return last


def histogram(path, crop):
    """The colours of the crop geometry ("WxH+X+Y") of a screenshot, as (r, g, b) -> pixel
    count."""
    out = subprocess.run(["convert", path, "-crop", crop, "-format", "%c", "histogram:info:-"],
                         capture_output=True, text=True, timeout=60).stdout
    found = {}
    for line in out.splitlines():
        m = re.match(r"\s*(\d+):\s*\(\s*(\d+),\s*(\d+),\s*(\d+)", line)
        if m:
            found[tuple(int(v) for v in m.groups()[1:])] = int(m.group(1))
    return found


def program_env(base, home, platform, **display):
    """The program's environment in a session: base with the home, its XDG folders and a runtime
    folder (made here) under home, the toolkit's platform and display, the accessibility tree
    on, and the MIDI output the test's own environment names, else none."""
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700)
    return dict(base, HOME=home,
                XDG_CONFIG_HOME=os.path.join(home, "config"),
                XDG_DATA_HOME=os.path.join(home, "data"),
                XDG_CACHE_HOME=os.path.join(home, "cache"),
                XDG_RUNTIME_DIR=runtime,
                QT_QPA_PLATFORM=platform, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                SKELVOR_MIDI_DEVICE=os.environ.get("SKELVOR_MIDI_DEVICE", "none"), **display)


class Session:
    """An X server, a home directory and an accessibility bus for one test script."""

    def __init__(self, out_dir, screen="1024x768x24"):
        need("Xvfb", "xprop", "xdotool", "dbus-send")
        self.out_dir = out_dir
        os.makedirs(out_dir, exist_ok=True)
        self.home = tempfile.mkdtemp(prefix="skelvor-e2e-")
        read_fd, write_fd = os.pipe()
        # The server's log beside the screenshots, for a client that it dropped.
        script = os.path.splitext(os.path.basename(sys.argv[0]))[0]
        self.log = open(os.path.join(out_dir, "xvfb-%s.log" % script), "w")
        # -noreset: by default the server starts over whenever its last client leaves, as an
        # xdotool or xprop of the test does while the program is still starting up; a program
        # that connects meanwhile finds no server.
        # A process group of its own: a test may stop the server (SIGSTOP). In ctest's group, a
        # stopped server is a stopped job there, and when that group loses its last parent
        # outside it (the shell that started ctest in the background ends), the kernel sends the
        # whole group SIGHUP and SIGCONT; the server takes SIGHUP as a reset and drops every
        # client, and the program ends with "The X11 connection broke".
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_fd,), stdout=self.log, stderr=subprocess.STDOUT, process_group=0)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            self.display = ":" + f.readline().strip()
        self.env = program_env(os.environ, self.home, "xcb", DISPLAY=self.display)
        os.environ.update(DISPLAY=self.display)
        self._atspi = None

    def close(self):
        self.xvfb.terminate()
        self.xvfb.wait(10)
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def run(self, args, timeout=30, **kw):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=timeout, **kw)

    def start(self, binary, *args):
        return App(self, subprocess.Popen([binary, *args], env=self.env,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))

    def atspi(self):
        if self._atspi is None:
            # The bus the application found through the session bus; the root window may name
            # one left behind by an earlier run, so ask the session bus, as Qt does.
            address = subprocess.run(
                ["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                 "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                capture_output=True, text=True, check=True).stdout.strip()
            os.environ["AT_SPI_BUS_ADDRESS"] = address
            import gi
            gi.require_version("Atspi", "2.0")
            from gi.repository import Atspi
            self._atspi = Atspi
        return self._atspi

    def check_refused_file(self, binary):
        """A start with a file that cannot be opened: the error box, then a failed exit."""
        missing = os.path.join(self.home, "missing.skv")
        with self.start(binary, missing) as app:
            assert app.refused_file(missing) != 0

    def screenshot(self, name):
        path = os.path.join(self.out_dir, name)
        if shutil.which("import"):
            subprocess.run(["import", "-window", "root", path], env=self.env, timeout=30)
        return path


    def still_screenshot(self, name):
        """A screenshot once the screen has stopped changing, two in a row alike: a window
        manager frames a window just shown, and draws the frame, a moment after it appears."""
        last = []

        def alike():
            path = self.screenshot(name)
            if not os.path.exists(path):
                return path  # no screenshot tool
            with open(path, "rb") as f:
                last.append(f.read())
            return path if len(last) > 1 and last[-1] == last[-2] else None
        return wait_for(alike, what="the screen to stand still")


class App:
    """The program started by a session; as a context manager, ended (kill) when left."""

    def __init__(self, session, process):
        self.session = session
        self.process = process
        self._stderr = None  # what the program wrote to stderr, once it has ended

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()

    def stderr(self):
        """What the program wrote to stderr; only once it has ended."""
        if self._stderr is None:
            try:
                _, self._stderr = self.process.communicate(timeout=10)
            except Exception:
                self._stderr = ""
        return self._stderr or ""

    def wait_while_running(self, pred, timeout=20.0, what="condition"):
        """wait_for, but fails at once, with the program's stderr, once the program has ended:
        a window or a box that it can no longer show is not waited for."""
        def running_pred():
            value = pred()
            if not value and self.process.poll() is not None:
                server = self.session.xvfb.poll()
                raise AssertionError("the program ended (exit %s) while waiting for %s (the display "
                                     "server %s); its stderr:\n%s"
                                     % (self.process.returncode, what,
                                        "runs" if server is None else "ended with %s" % server,
                                        self.stderr()))
            return value
        return wait_for(running_pred, timeout, what)

    def window(self):
        """The id of the top-level window of the program (the frame)."""
        def find():
            r = self.session.run(["xdotool", "search", "--all", "--pid", str(self.process.pid),
                                  "--onlyvisible", "--class", "skelvor"])
            ids = r.stdout.split()
            for wid in ids:
                name = self.session.run(["xprop", "-id", wid, "_NET_WM_NAME"]).stdout
                if "Qt Selection Owner" not in name:
                    return wid
            return None
        return self.wait_while_running(find, what="the program's window")

    def caption(self, wid=None):
        out = self.session.run(["xprop", "-id", wid or self.window(), "_NET_WM_NAME"]).stdout
        # _NET_WM_NAME(UTF8_STRING) = "text"
        return out.split("=", 1)[1].strip().strip('"') if "=" in out else ""

    def root(self):
        Atspi = self.session.atspi()

        def find():
            desktop = Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                try:
                    if app and app.get_process_id() == self.process.pid:
                        return app
                except Exception:
                    pass
            return None
        return self.wait_while_running(find, what="the program in the accessibility tree")

    def nodes(self, node=None, depth=0):
        """Every accessible below node (the program by default), depth first."""
        node = node or self.root()
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is None:
                continue
            yield child
            if depth < 12:
                yield from self.nodes(child, depth + 1)

    def find(self, role, name=None, timeout=20.0, under=None):
        def look():
            for n in self.nodes(under):
                try:
                    if n.get_role_name() == role and (name is None or n.get_name() == name):
                        return n
                except Exception:
                    pass
            return None
        return self.wait_while_running(look, timeout, what="%s %r" % (role, name))

    def names(self, role, under=None):
        return [n.get_name() for n in self.nodes(under) if n.get_role_name() == role]

    def press(self, node):
        """Presses a button or menu item. The action answers at once, before whatever it opens
        (a modal dialog or box) is closed; a program whose action waits for that fails here,
        at the accessibility bus's time-out."""
        action = node.get_action_iface() if hasattr(node, "get_action_iface") else node
        names = [action.get_action_name(i) for i in range(action.get_n_actions())]
        index = next((i for i, n in enumerate(names) if n in ("press", "click", "activate", "toggle", "Press")), 0)
        action.do_action(index)

    def message_box(self, title):
        """The message box with that title, and its text."""
        box = self.find("alert", title)
        labels = [n.get_name() for n in self.nodes(box) if n.get_role_name() == "label" and n.get_name()]
        return box, "\n".join(labels)

    def dismiss(self, box):
        """Presses OK in a message box and waits until it has closed."""
        self.press(self.find("push button", "OK", under=box))

        def closed():
            try:
                return not box.get_state_set().contains(self.session.atspi().StateType.SHOWING)
            except Exception:
                return True
        wait_for(closed, what="the box to close")

    def refused_file(self, path):
        """Answers the box that says path cannot be opened; the program's exit status."""
        box, text = self.message_box("Skelvor")
        assert path in text, repr(text)
        self.dismiss(box)
        return self.wait_exit()

    def menu(self, name):
        self.press(self.find("menu item", name))

    def check_new_window(self, frame):
        """The window as it opens: the program's name as its caption, and the menu bar's items
        in their order."""
        assert self.caption(frame) == "Skelvor", self.caption(frame)
        bar = self.find("menu bar")
        items = settled(lambda: self.names("menu item", bar)[:len(MENU)],
                        lambda found: found == MENU)
        assert items == MENU, items

    def check_about_box(self, screenshot=None):
        """Opens the About box from the menu, checks its texts and closes it."""
        self.menu("About Skelvor")
        about = self.find("dialog", "About Drovanel")
        labels = settled(lambda: [n for n in self.names("label", about) if n],
                         lambda found: len(found) >= 4)
        assert labels[:3] == ["Skelvor - MultiThread sample", "Copyright (C) 2026 Tolvane",
                              "Skelvor for Linux — Qt 6"], labels
        assert labels[3].startswith("注意！"), labels
        if screenshot:
            self.session.screenshot(screenshot)
        self.press(self.find("push button", "OK", under=about))
        wait_for(gone(self, "dialog", "About Drovanel"), what="the About box to close")

    def exit_from_menu(self, timeout=20):
        """Exit from the menu: the program ends with status 0."""
        self.menu("Exit")
        assert self.wait_exit(timeout) == 0

    def wait_exit(self, timeout=20):
        return self.process.wait(timeout)

    def kill(self):
        """Ends the program if it still runs, and passes on what it wrote to stderr."""
        if self.process.poll() is None:
            self.process.kill()
        err = self.stderr()
        if err:
            sys.stderr.write(err)


class OtherUser:
    """The program started as the user uid (the caller being root), with home as its home and
    its working folder and nothing of the caller's environment but the display; under an
    RLIMIT_NPROC of nproc when that is given."""

    def __init__(self, session, binary, uid, home, *args, nproc=None, env=None):
        self.session = session
        environment = {
            "PATH": "/usr/bin:/bin",
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "DISPLAY": session.display,
            "QT_QPA_PLATFORM": "xcb",
            "SKELVOR_MIDI_DEVICE": "none",
        }
        environment.update(env or {})
        limit = ["prlimit", "--nproc=%d:%d" % (nproc, nproc)] if nproc else []
        self.process = subprocess.Popen(
            limit + ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups",
                     binary, *args],
            env=environment, cwd=home, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    @staticmethod
    def make_home(path, uid, binary=None):
        """A home for uid at path (0700, its own); with binary, a copy of it in there that the
        user may run. Returns the copy's path."""
        os.makedirs(path, mode=0o700)
        copy = None
        if binary:
            copy = os.path.join(path, os.path.basename(binary))
            shutil.copy(binary, copy)
        for root, dirs, files in os.walk(path):
            for name in dirs + files + ["."]:
                os.chown(os.path.join(root, name), uid, uid)
        return copy

    def threads(self):
        # setpriv and prlimit exec the program: it keeps their pid.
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
            _, err = self.process.communicate()
            raise AssertionError("the program ended (status %s) before %s; its stderr:\n%s"
                                 % (self.process.returncode, what, err))
        return True

    def wait_window(self, name, what, timeout=60):
        return wait_for(lambda: self.running(what) and self.windows(name), timeout=timeout,
                        what=what)[0]

    def end(self):
        """Ends the program (TERM) if it still runs; its status, stdout and stderr."""
        if self.process.poll() is None:
            self.process.terminate()
        try:
            out, err = self.process.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, err = self.process.communicate()
        return self.process.returncode, out, err
