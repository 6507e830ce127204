// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// How long the program takes from its start until its window is mapped, with the music's
// output as the program opens it and with none (SKELVOR_MIDI_DEVICE=none), in turns, so that
// the difference is what opening the music adds to the start-up path. Needs an X server (DISPLAY,
// e.g. Xvfb); the built-in synthesizer needs a sound server as well.
//
//   window_map_bench PROGRAM [RUNS]   (10 runs of each)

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
double TimeToMap(Display* display, const char* program, const std::vector<std::string>& env) {
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};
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
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_map_bench PROGRAM [RUNS]\n");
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
    std::vector<double> withMusic, without, added;
    for (int k = 0; k < runs; ++k) {
        const double a = TimeToMap(display, program, silent);
        const double b = TimeToMap(display, program, base);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "window_map_bench: no window mapped\n");
            return 1;
        }
        without.push_back(a);
        withMusic.push_back(b);
        added.push_back(b - a);
    }
    std::printf("start to window mapped, median of %d: without music %.1f ms, with the music's "
                "output %.1f ms; added %.1f ms (median of the pairs), ratio %.2f\n",
                runs, Median(without), Median(withMusic), Median(added),
                Median(without) > 0 ? Median(withMusic) / Median(without) : 0.0);
    XCloseDisplay(display);
    return 0;
}
