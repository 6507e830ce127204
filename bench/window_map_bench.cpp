// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// How long the program takes from its start until its window is mapped, with the music's
// output as the program opens it and with none (SKELVOR_MIDI_DEVICE=none), in turns, so that
// the difference is what opening the music adds to the start-up path. Needs an X server (DISPLAY,
// e.g. Xvfb); the built-in synthesizer needs a sound server as well. With --bare it times in the
// same turns a bare QMainWindow with the program's menu bar (toolkit_floor --main-window, built
// alike), the least a main window of this toolkit takes to map, and the program's start against it.
// With --against it times another build of the program (with its music's output) in the same
// turns as well, so that builds are compared on the same load.
//
//   window_map_bench [--bare TOOLKIT_FLOOR] [--against OTHER] PROGRAM [RUNS]   (10 runs of each)

#include "bench/support/Percentile.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Median(const std::vector<double>& values) {
    return Percentile(values, 0.5);
}

// Milliseconds from the program's start to the first top-level window it maps; -1 if none
// within the deadline.
double TimeToMap(Display* display, const char* program, const std::vector<std::string>& env,
                 const char* option = nullptr) {
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(option), nullptr};
    XSync(display, True);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()) != 0)
        return -1;
    double ms = -1;
    const auto deadline = start + std::chrono::seconds(20);
    while (Clock::now() < deadline && ms < 0) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
        }
        if (ms < 0)
            usleep(200);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    const char* bare = nullptr;
    const char* other = nullptr;
    while (argc > 2 && (!std::strcmp(argv[1], "--bare") || !std::strcmp(argv[1], "--against"))) {
        (!std::strcmp(argv[1], "--bare") ? bare : other) = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_map_bench [--bare TOOLKIT_FLOOR] [--against OTHER] "
                             "PROGRAM [RUNS]\n");
        return 2;
    }
    const char* program = argv[1];
    const int runs = argc > 2 ? std::atoi(argv[2]) : 10;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_map_bench: no X server (set DISPLAY)\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    char home[] = "/tmp/skelvor-map-XXXXXX";
    if (!mkdtemp(home))
        return 1;
    std::vector<std::string> base;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("SKELVOR_MIDI_DEVICE=", 0) && entry.rfind("HOME=", 0) &&
            entry.rfind("XDG_", 0))
            base.push_back(entry);
    }
    for (const char* dir : {"/config", "/data", "/cache", "/run"})
        mkdir((std::string(home) + dir).c_str(), 0700);
    base.push_back(std::string("HOME=") + home);
    base.push_back(std::string("XDG_CONFIG_HOME=") + home + "/config");
    base.push_back(std::string("XDG_DATA_HOME=") + home + "/data");
    base.push_back(std::string("XDG_CACHE_HOME=") + home + "/cache");
    base.push_back(std::string("XDG_RUNTIME_DIR=") + home + "/run");
    std::vector<std::string> silent = base;
    silent.push_back("SKELVOR_MIDI_DEVICE=none");

    // One run of each first, not counted: the registration of the first start, cold caches.
    TimeToMap(display, program, silent);
    TimeToMap(display, program, base);
    if (bare)
        TimeToMap(display, bare, base, "--main-window");
    if (other) {
        TimeToMap(display, other, silent);
        TimeToMap(display, other, base);
    }
    std::vector<double> withMusic, without, added, bareWindow, overBare, otherWindow, otherOverBare;
    for (int k = 0; k < runs; ++k) {
        // Each turn begins with the next of the starts, so that none always follows the same one
        // (a start right after another that played music came later: the servers were still
        // letting the last one go).
        double times[4] = {0, 0, 1, 1};
        std::vector<int> starts{0, 1};
        if (bare)
            starts.push_back(2);
        if (other)
            starts.push_back(3);
        const int count = int(starts.size());
        for (int i = 0; i < count; ++i) {
            const int which = starts[std::size_t((k + i) % count)];
            times[which] = which == 0   ? TimeToMap(display, program, silent)
                           : which == 1 ? TimeToMap(display, program, base)
                           : which == 2 ? TimeToMap(display, bare, base, "--main-window")
                                        : TimeToMap(display, other, base);
        }
        const double a = times[0], b = times[1], c = times[2], d = times[3];
        if (a < 0 || b < 0 || c < 0 || d < 0) {
            std::fprintf(stderr, "window_map_bench: no window mapped\n");
            return 1;
        }
        without.push_back(a);
        withMusic.push_back(b);
        added.push_back(b - a);
        if (bare) {
            bareWindow.push_back(c);
            overBare.push_back(b / c);
        }
        otherWindow.push_back(d);
        otherOverBare.push_back(d / c);
    }
    std::printf("start to window mapped, median of %d: without music %.1f ms, with the music's "
                "output %.1f ms; added %.1f ms (median of the pairs), ratio %.2f\n",
                runs, Median(without), Median(withMusic), Median(added),
                Median(without) > 0 ? Median(withMusic) / Median(without) : 0.0);
    if (bare)
        std::printf("the bare QMainWindow with the same menu bar, in the same turns: %.1f ms; the "
                    "program with the music's output / it %.2f (median of the turns, %.2f-%.2f)\n",
                    Median(bareWindow), Median(overBare),
                    *std::min_element(overBare.begin(), overBare.end()),
                    *std::max_element(overBare.begin(), overBare.end()));
    if (other)
        std::printf("the other build with its music's output, in the same turns: %.1f ms%s",
                    Median(otherWindow), bare ? "" : "\n");
    if (other && bare)
        std::printf("; it / the bare QMainWindow %.2f (%.2f-%.2f)\n", Median(otherOverBare),
                    *std::min_element(otherOverBare.begin(), otherOverBare.end()),
                    *std::max_element(otherOverBare.begin(), otherOverBare.end()));
    XCloseDisplay(display);
    return 0;
}
