// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// What the music costs: the start-up time and resident memory that opening the MIDI player adds,
// how late each send of the tune comes, and how long MessageBeep keeps its caller.
//
//   music_bench startup          open and close the player as the program does (device choice
//                                from SKELVOR_MIDI_DEVICE); compare with SKELVOR_MIDI_DEVICE=none
//   music_bench lateness [SEC]   the music thread for SEC seconds (60) on a recording output
//   music_bench beep [N]         N calls of MessageBeep(0) (1000)
//   music_bench cpu [SEC]        the process's CPU seconds per wall second with the player open
//                                and nothing sent, then with the tune playing, SEC seconds (10)
//                                each; compare with SKELVOR_MIDI_DEVICE=none

#include "bench/support/CpuSeconds.h"
#include "bench/support/Percentile.h"
#include "music/CMidiPlayerHolder.h"
#include "music/MusicThread.h"
#include "platform/base/ProgramInfo.h"
#include "platform/kernel/Kernel.h"
#include "platform/sound/Beep.h"
#include "platform/sound/MidiOut.h"
#include "res/SkelvorProgram.h"

#include "tests/support/RecordingMidiDevice.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return 0;
}

int Startup() {
    const char* choice = std::getenv("SKELVOR_MIDI_DEVICE");
    const long before = ResidentKb();
    const auto start = Clock::now();
    auto* holder = new CMidiPlayerHolder;
    const auto opened = Clock::now();
    const long after = ResidentKb();
    const bool device = holder->Player() != nullptr;
    delete holder;
    const auto closed = Clock::now();
    std::vector<double> warm;
    for (int k = 0; k < 10; ++k) {
        const auto t0 = Clock::now();
        delete new CMidiPlayerHolder;
        warm.push_back(Ms(Clock::now() - t0));
    }
    std::printf("device choice %s: %s\n", choice ? choice : "(default)",
                device ? "device open" : "no device");
    std::printf("first open  %8.1f ms   resident memory +%ld kB\n", Ms(opened - start),
                after - before);
    std::printf("first close %8.1f ms\n", Ms(closed - opened));
    std::printf("open+close again, median of 10: %.1f ms\n", Percentile(warm, 0.5));
    return 0;
}

int Lateness(int seconds) {
    auto device = std::make_shared<RecordingMidiDevice>();
    SetMidiOutDevicesForTesting({device});
    unsetenv("SKELVOR_MIDI_DEVICE");
    std::vector<double> late;
    {
        CMidiPlayerHolder holder;
        const auto start = Clock::now();
        StartMusic(holder.Player());
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        StopMusic();
        WaitForMusicThreads(INFINITE);
        const auto messages = device->Messages();
        Clock::time_point previous = start;
        DWORD previousTime = 0;
        for (std::size_t k = 0; k < messages.size(); ++k) {
            const TuneEvent& row = g_tune[k % g_tune.size()];
            const DWORD interval = k % g_tune.size() == 0 ? row.time : row.time - previousTime;
            late.push_back(Ms(messages[k].at - previous) - interval);
            previous = messages[k].at;
            previousTime = row.time;
        }
    }
    std::printf("%zu sends in %d s; lateness of each send after the one before:\n", late.size(),
                seconds);
    std::printf("median %.2f ms   99th percentile %.2f ms   max %.2f ms   min %.2f ms\n",
                Percentile(late, 0.5), Percentile(late, 0.99),
                late.empty() ? 0 : *std::max_element(late.begin(), late.end()),
                late.empty() ? 0 : *std::min_element(late.begin(), late.end()));
    return 0;
}

int Beep(int count) {
    std::vector<double> took;
    for (int k = 0; k < count; ++k) {
        const auto t0 = Clock::now();
        MessageBeep(0);
        took.push_back(Ms(Clock::now() - t0) * 1000);
    }
    std::printf(
        "MessageBeep(0), %d calls: median %.1f us   99th percentile %.1f us   max %.1f us\n", count,
        Percentile(took, 0.5), Percentile(took, 0.99), *std::max_element(took.begin(), took.end()));
    return 0;
}

double CpuPerSecond(int seconds) {
    const double cpu0 = CpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return (CpuSeconds() - cpu0) / std::chrono::duration<double>(Clock::now() - start).count();
}

int Cpu(int seconds) {
    const char* choice = std::getenv("SKELVOR_MIDI_DEVICE");
    CMidiPlayerHolder holder;
    // What opening started (the SoundFont loading) is over by then.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double idle = CpuPerSecond(seconds);
    StartMusic(holder.Player());
    const double playing = CpuPerSecond(seconds);
    StopMusic();
    WaitForMusicThreads(INFINITE);
    std::printf("device choice %s: %s\n", choice ? choice : "(default)",
                holder.Player() ? "device open" : "no device");
    std::printf("CPU seconds per wall second: nothing sent %.4f, the tune playing %.4f\n", idle,
                playing);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    SetProgramInfo(SkelvorProgram());
    const std::string mode = argc > 1 ? argv[1] : "";
    const int amount = argc > 2 ? std::atoi(argv[2]) : 0;
    if (mode == "startup")
        return Startup();
    if (mode == "lateness")
        return Lateness(amount > 0 ? amount : 60);
    if (mode == "beep")
        return Beep(amount > 0 ? amount : 1000);
    if (mode == "cpu")
        return Cpu(amount > 0 ? amount : 10);
    std::fprintf(
        stderr, "usage: music_bench startup | lateness [SECONDS] | beep [CALLS] | cpu [SECONDS]\n");
    return 2;
}
