# SPDX-FileCopyrightText: 2026 The Skelvor developers
# SPDX-License-Identifier: MIT

"""Which sound libraries the program has loaded once its window is up, read from its memory map:
none with SKELVOR_MIDI_DEVICE=none; the synthesizer's (FluidSynth, PulseAudio) with the built-in
synthesizer, and never RtMidi's or libcanberra's for it; and a synthesizer library that cannot be
opened is said once, with the package that installs it, while the game runs on."""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
from harness import Session, parse_args, wait_for  # noqa: E402

LIBRARIES = ("libfluidsynth", "libpulse", "librtmidi", "libcanberra")


def loaded(app):
    """The sound libraries in the program's memory map."""
    with open("/proc/%d/maps" % app.process.pid) as f:
        names = set(re.findall(r"/(lib[a-z]+)[^/\s]*\.so", f.read()))
    return names & set(LIBRARIES)


def threads(app):
    """The names of the program's threads."""
    names = []
    for comm in glob.glob("/proc/%d/task/*/comm" % app.process.pid):
        try:
            with open(comm) as f:
                names.append(f.read().strip())
        except OSError:
            pass
    return names


def soname(library):
    """The library's file name as the loader finds it (libfluidsynth.so.3)."""
    for path in glob.glob("/usr/lib/*/%s.so.*" % library) + glob.glob("/lib/*/%s.so.*" % library):
        name = os.path.basename(path)
        if re.fullmatch(r"%s\.so\.\d+" % re.escape(library), name):
            return name
    return None


def start_pulse(work):
    """A PulseAudio server of the test's own with a null sink, or None where it is not installed.
    The program plays to it as to a desktop's."""
    if not shutil.which("pulseaudio") or not shutil.which("pactl"):
        return None, None
    socket = os.path.join(work, "pulse-native")
    env = dict(os.environ, HOME=work, XDG_RUNTIME_DIR=work)
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
         "--use-pid-file=no", "--disallow-exit=no", "--log-target=file:%s/server.log" % work,
         "-L", "module-null-sink sink_name=skelvor_e2e rate=44100",
         "-L", "module-native-protocol-unix auth-anonymous=1 socket=%s" % socket],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    address = "unix:" + socket
    up = lambda: subprocess.run(["pactl", "info"], env=dict(env, PULSE_SERVER=address),
                                capture_output=True).returncode == 0
    wait_for(up, timeout=60, what="the PulseAudio server")
    return server, address


def main():
    args = parse_args()
    work = tempfile.mkdtemp(prefix="skelvor-libs-", dir="/tmp")
    server = None
    try:
        with Session(args.out) as s:
            # Silence asked for: no sound library at all once the window is up (nothing was opened
            # that could load one later).
            with s.start(args.binary) as app:
                app.window()
                assert not loaded(app), "loaded with SKELVOR_MIDI_DEVICE=none: %r" % loaded(app)

            server, address = start_pulse(work)
            if server is None:
                print("skip the synthesizer's cases: PulseAudio (pulseaudio, pulseaudio-utils) "
                      "is not installed")
                return 0
            s.env.update(PULSE_SERVER=address)
            s.env.pop("SKELVOR_MIDI_DEVICE")

            # The built-in synthesizer: its libraries once its window is up (FluidSynth's by the
            # loader, as the event loop turns), and no other output's.
            with s.start(args.binary) as app:
                app.window()
                wait_for(lambda: {"libfluidsynth", "libpulse"} <= loaded(app),
                         what="the synthesizer's libraries (%r)" % loaded(app))
                extra = loaded(app) & {"librtmidi", "libcanberra"}
                assert not extra, "loaded for the synthesizer: %r" % extra

            # FluidSynth's file there but broken (found first on the library path): said once,
            # naming the file and its package; the program runs on.
            name = soname("libfluidsynth")
            assert name, "no libfluidsynth.so.N found"
            broken = os.path.join(work, "broken")
            os.makedirs(broken)
            open(os.path.join(broken, name), "w").close()
            s.env.update(LD_LIBRARY_PATH=broken)
            with s.start(args.binary) as app:
                app.window()
                fd = app.process.stderr.fileno()
                os.set_blocking(fd, False)
                seen = []

                def told():
                    try:
                        seen.append(os.read(fd, 65536).decode(errors="replace"))
                    except BlockingIOError:
                        pass
                    return "the sound library" in "".join(seen)
                wait_for(told, what="the broken library told")
                # The loader (the thread "soundfont") has ended, having told it.
                wait_for(lambda: "soundfont" not in threads(app), what="the loader to end")
                assert app.process.poll() is None, "the program ended: %s" % app.stderr()
                os.set_blocking(fd, True)
                app.kill()
                err = "".join(seen) + app.stderr()
            said = [line for line in err.splitlines() if "the sound library" in line]
            assert len(said) == 1, err
            assert re.search(r"the sound library %s cannot be opened \(.+\): the built-in "
                             r"synthesizer stays silent \(Debian package libfluidsynth\d+\)"
                             % re.escape(name), said[0]), said[0]
            s.env.pop("LD_LIBRARY_PATH")
    finally:
        if server:
            server.terminate()
            server.wait(10)
        shutil.rmtree(work, ignore_errors=True)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
