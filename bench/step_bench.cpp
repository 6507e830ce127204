// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// How long the program's own drawing steps hold the drawing lock, each alone on one thread:
// CRunnerThread::Step (standing, at its fastest delay) and CAnimThread::Step on an off-screen
// view, back to back (their sleeps cut short, as a stop cuts them: warm caches) and with their
// own sleeps as in a game (what the sleep leaves of the caches). The holds are the trace's, as
// the steps record them. Compare with game_bench's lock hold times, which add the other threads.
//
//   step_bench [--steps N]   (default 400 after the sleep, 20000 back to back)

#include "bench/support/BenchArgs.h"
#include "bench/support/Percentile.h"
#include "bench/support/RunLoop.h"
#include "bench/support/StandingGame.h"
#include "platform/base/CResourceModule.h"
#include "platform/drawing/CBitmap.h"
#include "platform/kernel/Kernel.h"
#include "platform/trace/Trace.h"
#include "platform/windows/MainThreadEventLoop.h"
#include "res/Resource.h"
#include "res/SkelvorResources.h"
#include "tests/viewhook/ViewTestHook.h"
#include "threads/CAnimThread.h"
#include "threads/CRunnerThread.h"
#include "view/CSkelvorView.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kBackToBackSteps = 20000;

struct Holds {
    double median = 0, p99 = 0; // microseconds
};

// thread's step run count times here, its sleeps cut short or not: the holds it recorded.
Holds TimeSteps(CGDIThread& thread, int count, bool sleeps) {
    if (sleeps)
        ResetEvent(thread.m_hKillEvent);
    else
        SetEvent(thread.m_hKillEvent);
    const std::int64_t from = trace::Now();
    for (int k = 0; k < count; ++k)
        thread.Step();
    std::vector<double> holds;
    const long self = trace::CurrentThreadId();
    for (const trace::ThreadEvents& t : trace::Take().threads)
        if (t.threadId == self)
            for (const trace::Event& e : t.events)
                if (e.site->role == trace::Role::LockHold && e.start >= from)
                    holds.push_back(double(e.duration) / 1e3);
    return {Percentile(holds, 0.5), Percentile(holds, 0.99)};
}

} // namespace

int main(int argc, char** argv) {
    const int sleptSteps = std::max(1, BenchArgs(argc, argv, {"--steps"}).Count("--steps", 400));
    UseOffscreenPlatform();
    QApplication app(argc, argv);
    InstallMainThreadQueue();
    // Room for every step's events: wait, hold, sleep and the runner's points.
    trace::Start({.eventsPerThread = 8 * std::size_t(kBackToBackSteps)});
    AfxSetResourceHandle(&SkelvorResources());
    auto* view = new CSkelvorView; // deleted as its window goes
    StandingGame::Show(*view, 640, 480);
    ViewTestHook(*view).SetDirection(0, 0);

    // The threads' objects, never started: their steps run on this thread, on the view's surface.
    CRunnerThread runner(view, view->Surface(), 100, 100);
    runner.m_nDelay = CRunnerThread::kFastestDelayMs;
    CAnimThread globe(view, view->Surface(), 0, 0);
    for (int i = 0; i < kGlobeFrames; ++i)
        globe.m_bitmaps[i].Attach(LoadBitmap(&SkelvorResources(), IDB_GLOBE_FIRST + UINT(i)));
    for (CGDIThread* thread : {static_cast<CGDIThread*>(&runner), static_cast<CGDIThread*>(&globe)})
        thread->m_dc.Attach(view->Surface());

    const Holds runnerWarm = TimeSteps(runner, kBackToBackSteps, false);
    const Holds globeWarm = TimeSteps(globe, kBackToBackSteps, false);
    const Holds runnerSlept = TimeSteps(runner, sleptSteps, true);
    const Holds globeSlept = TimeSteps(globe, sleptSteps, true);
    std::printf("lock hold of a runner step: back to back median %.2f us, p99 %.2f us; after "
                "%d ms asleep median %.2f us, p99 %.2f us\n",
                runnerWarm.median, runnerWarm.p99, CRunnerThread::kFastestDelayMs,
                runnerSlept.median, runnerSlept.p99);
    std::printf("lock hold of a globe step:  back to back median %.2f us, p99 %.2f us; after "
                "%d ms asleep median %.2f us, p99 %.2f us\n",
                globeWarm.median, globeWarm.p99, CAnimThread::kFrameMs, globeSlept.median,
                globeSlept.p99);
    for (CGDIThread* thread : {static_cast<CGDIThread*>(&runner), static_cast<CGDIThread*>(&globe)})
        thread->m_dc.Detach();
    view->DestroyWindow();
    return 0;
}
