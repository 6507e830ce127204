// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// What the drawing steps do while they hold the drawing lock, on their own: the runner's two
// fills, its pixel read and its flush; the globe's temporary memory context, its 50 × 50 copy and
// its flush; each on one thread, back to back (warm caches) and after the step's own sleep as in
// a game (what the sleep leaves of the caches), with what a step does before it takes the lock
// (its prefetch, and the same drawing on a surface of its own) left out of the time. Compare with
// game_bench's lock hold times, which add the other threads.
//
//   step_bench [--steps N]   (default 400 after the sleep, 20000 back to back)

#include "bench/support/BenchArgs.h"
#include "bench/support/RunLoop.h"
#include "bench/support/TimedRuns.h"
#include "platform/base/CResourceModule.h"
#include "platform/drawing/CBitmap.h"
#include "platform/drawing/CDC.h"
#include "platform/drawing/WindowSurface.h"
#include "platform/kernel/Kernel.h"
#include "res/Resource.h"
#include "res/SkelvorResources.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Times step count times, sleeping sleepMs and then calling prepare (untimed) before each.
TimedRuns Time(const std::function<void(int)>& prepare, const std::function<void(int)>& step,
               int count, DWORD sleepMs) {
    return TimedRuns::Of(
        count,
        [&](int k) {
            if (sleepMs)
                Sleep(sleepMs);
            prepare(k);
        },
        step);
}

} // namespace

int main(int argc, char** argv) {
    const int sleptSteps = std::max(1, BenchArgs(argc, argv, {"--steps"}).Count("--steps", 400));
    UseOffscreenPlatform();
    QGuiApplication app(argc, argv);
    WindowSurface surface;
    surface.Resize(640, 480);
    CDC dc;
    dc.Attach(&surface);
    CBitmap frames[kGlobeFrames];
    for (int i = 0; i < kGlobeFrames; ++i)
        frames[i].Attach(LoadBitmap(&SkelvorResources(), IDB_GLOBE_FIRST + UINT(i)));

    // Before it takes the lock a step draws on a surface of its own what it is about to draw on
    // the field: the runner its dot, a globe its frame.
    CDC runnerWarmUp;
    runnerWarmUp.CreatePrivateSurface(2, 2);
    const auto runnerPrefetch = [&](int k) {
        dc.Prefetch(98 + 2 * (k % 50), 98, 6, 6);
        runnerWarmUp.FillSolidRect(0, 0, 2, 2, 0xFFFFFF);
        runnerWarmUp.GetPixel(0, 0);
        runnerWarmUp.FillSolidRect(0, 0, 2, 2, 0xFF0000);
        runnerWarmUp.Flush();
    };
    CDC globeWarmUp;
    globeWarmUp.CreatePrivateSurface(50, 50);
    // Frame k copied to (x, y) of target through memory, as a globe's step copies it.
    const auto copyFrame = [&](CDC& memory, CDC& target, int x, int y, int k) {
        memory.CreateCompatibleDC(&dc);
        CBitmap* old = memory.SelectObject(&frames[k % kGlobeFrames]);
        target.BitBlt(x, y, 50, 50, &memory, 0, 0, SRCCOPY);
        if (old)
            memory.SelectObject(old);
    };
    const auto globePrefetch = [&](int k) {
        dc.Prefetch(300, 200, 50, 50);
        CDC memory;
        copyFrame(memory, globeWarmUp, 0, 0, k);
        globeWarmUp.Flush();
        memory.DeleteDC();
    };
    const auto runner = [&](int k) {
        const int x = 100 + 2 * (k % 50);
        dc.FillSolidRect(x, 100, 2, 2, 0xFFFFFF);
        volatile COLORREF landed = dc.GetPixel(x + 2, 100);
        (void)landed;
        dc.FillSolidRect(x + 2, 100, 2, 2, 0xFF0000);
        GdiFlush();
    };
    const auto globe = [&](int k) {
        CDC memory;
        copyFrame(memory, dc, 300, 200, k);
        GdiFlush();
        memory.DeleteDC();
        // What the main thread's presents would take away.
        if (k % 8 == 0) {
            surface.TakeChanged();
            surface.EndPresenting();
        }
    };
    const TimedRuns runnerWarm = Time(runnerPrefetch, runner, 20000, 0);
    const TimedRuns globeWarm = Time(globePrefetch, globe, 20000, 0);
    const TimedRuns runnerSlept = Time(runnerPrefetch, runner, sleptSteps, 5);
    const TimedRuns globeSlept = Time(globePrefetch, globe, sleptSteps, 50);
    std::printf("locked work of a runner step: back to back median %.2f us, p99 %.2f us; after "
                "5 ms asleep median %.2f us, p99 %.2f us\n",
                runnerWarm.median, runnerWarm.p99, runnerSlept.median, runnerSlept.p99);
    std::printf("locked work of a globe step:  back to back median %.2f us, p99 %.2f us; after "
                "50 ms asleep median %.2f us, p99 %.2f us\n",
                globeWarm.median, globeWarm.p99, globeSlept.median, globeSlept.p99);
    dc.Detach();
    return 0;
}
