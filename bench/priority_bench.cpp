// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// One game on an off-screen view with the runner and every globe at one priority level, traced:
// the runner stands still (so its delay falls to its floor and it steps as fast as it may) and
// the globes turn. With a trace, prints the runner's and the globes' steps per second; the trace
// file is for tools/plot-priorities.py.
//
//   priority_bench --level NAME [--seconds N] [--globes G] [--trace FILE] [--cpus LIST]
//                  [--load N]                                           (defaults 10 s, 8 globes)

#include "platform/base/CResourceModule.h"
#include "platform/dialogs/MessageBoxService.h"
#include "platform/kernel/BusyLoad.h"
#include "platform/kernel/CWinThread.h"
#include "platform/kernel/CpuList.h"
#include "platform/shell/CCommandLineInfo.h"
#include "platform/trace/Trace.h"
#include "platform/trace/TraceSession.h"
#include "res/Resource.h"
#include "res/SkelvorResources.h"
#include "view/CSkelvorView.h"
#include "view/ViewTestHook.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void RunFor(double seconds) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::msleep(2);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string levelName;
    double seconds = 10;
    int globes = 8;
    std::vector<CString> rest;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--level") && i + 1 < argc)
            levelName = argv[++i];
        else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--globes") && i + 1 < argc)
            globes = std::atoi(argv[++i]);
        else
            rest.emplace_back(argv[i]);
    }
    // --trace, --cpus and --load as the program takes them.
    CCommandLineInfo info;
    info.Parse(rest);
    const PriorityLevel* named = PriorityLevel::Named(levelName);
    if (!named || info.m_nShellCommand == CCommandLineInfo::AppUsageError) {
        std::fprintf(stderr,
                     "usage: priority_bench --level THREAD_PRIORITY_... [--seconds N] "
                     "[--globes G] [--trace FILE] [--cpus LIST] [--load N]\n%s\n",
                     info.m_strError.c_str());
        return 2;
    }
    const int level = named->value;
    if (!info.m_cpus.empty()) {
        std::string error;
        if (!ConfineProcessToCpus(info.m_cpus, error)) {
            std::fprintf(stderr, "priority_bench: %s\n", error.c_str());
            return 2;
        }
    }
    // Without --trace the game runs untraced (to compare the process's CPU) and prints nothing.
    const bool tracing = !info.m_strTraceFile.IsEmpty();
    if (tracing)
        TraceSession::Begin(info.m_strTraceFile.str(), false);
    std::unique_ptr<BusyLoad> load;
    if (info.m_nLoad > 0)
        load = std::make_unique<BusyLoad>(info.m_nLoad);

    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    AfxSetResourceHandle(&SkelvorResources());
    SetMessageBoxHook([](const MessageBoxRequest&) { return IDOK; });

    auto* view = new CSkelvorView;
    view->Create(nullptr, nullptr);
    view->Widget()->resize(640, 480);
    view->Widget()->show();
    RunFor(0.2);
    ViewTestHook hook(*view);
    hook.SetRunnerPriority(level);
    hook.SetGlobePriority(level);
    hook.SetMaxGlobes(globes);
    view->SendMessage(WM_COMMAND, ID_STARTSTOP, 0);
    hook.SetDirection(0, 0);
    for (int g = 0; g < globes; ++g)
        view->SpawnThread(CSkelvorView::kGlobe, 0, 0);
    hook.StopAddingGlobes(); // no more from the timer
    const std::int64_t from = trace::Now();
    RunFor(seconds);
    const std::int64_t to = trace::Now();
    view->SendMessage(WM_COMMAND, ID_STARTSTOP, 0); // writes the trace

    if (!tracing) {
        view->DestroyWindow();
        return 0;
    }
    long runner = 0, frames = 0;
    for (const trace::ThreadEvents& t : trace::Take().threads)
        for (const trace::Event& e : t.events)
            if (e.site->role == trace::Role::LockHold && e.start >= from && e.start < to)
                ++(t.name == "runner" ? runner : frames);
    const double span = double(to - from) / 1e9;
    std::printf("%s: runner %.1f steps/s, globes %.1f frames/s each\n", levelName.c_str(),
                double(runner) / span, globes > 0 ? double(frames) / span / globes : 0.0);
    view->DestroyWindow();
    return 0;
}
