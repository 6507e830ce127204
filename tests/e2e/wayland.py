# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""Runs the real skelvor binary natively under Wayland: a headless Weston of the test's own, with
the CPU renderer so that its screenshooter sees what a screen would show. Nothing of X is used:
the window and its caption are read through the accessibility tree, the picture from the
compositor. Run a script that uses it inside `dbus-run-session`."""

import glob
import os
import re
import shutil
import subprocess
import tempfile

from harness import App, Session, histogram, need, program_env, skip, wait_for


def need_wayland():
    need("weston", "weston-screenshooter", "convert", "dbus-send")
    if not glob.glob("/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so"):
        skip("not installed: Qt's Wayland platform plugin (qt6-wayland)")


class WaylandSession(Session):
    """A headless Weston, a home directory and an accessibility bus for one test script."""

    def __init__(self, out_dir, scale=1):
        need_wayland()
        self.out_dir = out_dir
        os.makedirs(out_dir, exist_ok=True)
        self.home = tempfile.mkdtemp(prefix="skelvor-wayland-")
        self.socket = "wayland-skelvor"
        # An earlier session of the script put the accessibility bus's address into the
        # environment; a program started with it set is not found in the tree.
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS")}
        self.env = program_env(env, self.home, "wayland", WAYLAND_DISPLAY=self.socket)
        # A plain grey desktop without a panel, so that the play field is the only white there.
        config = os.path.join(self.home, "weston.ini")
        with open(config, "w") as f:
            f.write("[shell]\nbackground-color=0xff404040\npanel-position=none\nstartup-animation=none\n")
        # --debug lets a client take screenshots; the pixman renderer draws into memory (the
        # headless back end draws nothing without it); no idle time, so no screen lock. The
        # compositor stands where Session keeps its X server.
        self.log = open(os.path.join(out_dir, "weston-scale%d.log" % scale), "w")
        self.xvfb = subprocess.Popen(
            ["weston", "--config=" + config, "--backend=headless-backend.so", "--use-pixman", "--width=1024",
             "--height=768", "--scale=%d" % scale, "--socket=" + self.socket, "--debug",
             "--idle-time=0"],
            env=self.env, stdout=self.log, stderr=subprocess.STDOUT)
        socket = os.path.join(self.env["XDG_RUNTIME_DIR"], self.socket)
        wait_for(lambda: os.path.exists(socket) or self.xvfb.poll() is not None,
                 what="Weston's socket")
        assert self.xvfb.poll() is None, "Weston did not start; see " + self.log.name
        self.shots = tempfile.mkdtemp(dir=self.home)
        self._atspi = None


    def start(self, binary, *args):
        return WaylandApp(self, subprocess.Popen([binary, *args], env=self.env,
                                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                                 text=True))

    def screenshot(self, name):
        """The whole output as Weston drew it, taken by its screenshooter client."""
        for old in os.listdir(self.shots):
            os.remove(os.path.join(self.shots, old))
        r = subprocess.run(["weston-screenshooter"], cwd=self.shots, env=self.env,
                           capture_output=True, text=True, timeout=30)
        taken = os.listdir(self.shots)
        assert r.returncode == 0 and taken, "no screenshot: " + r.stderr
        path = os.path.join(self.out_dir, name)
        shutil.move(os.path.join(self.shots, taken[0]), path)
        return path


class WaylandApp(App):
    """The program under Wayland: its frame is the top-level accessible whose name is the
    caption."""

    def window(self):
        return self.find("frame")

    def caption(self, wid=None):
        frame = wid or self.window()
        frame.clear_cache()
        return frame.get_name()


def field_colours(path):
    """The colours of the play field in a screenshot, as (r, g, b) -> pixel count, and the
    field's size: the bounding box of the white pixels, the only white area on the desktop."""
    box = subprocess.run(["convert", path, "-fill", "black", "+opaque", "white", "-trim",
                          "-format", "%wx%h%O", "info:"], capture_output=True, text=True, timeout=60).stdout
    m = re.fullmatch(r"(\d+)x(\d+)\+(\d+)\+(\d+)", box.strip())
    if not m:
        return {}, None  # not on the output yet
    return histogram(path, box.strip()), (int(m.group(1)), int(m.group(2)))
