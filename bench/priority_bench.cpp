// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// One game on an off-screen view with the runner and every globe at one priority level, traced:
// the runner stands still (so its delay falls to its floor and it steps as fast as it may) and
// the globes turn. With a trace, prints the runner's and the globes' steps per second; the trace
// file is for tools/plot-priorities.py.
//
//   priority_bench --level NAME [--seconds N] [--globes G] [--trace FILE] [--cpus LIST]
//                  [--load N]                                           (defaults 10 s, 8 globes)

#include "bench/support/BenchArgs.h"
#include "bench/support/RunLoop.h"
#include "bench/support/StandingGame.h"
#include "platform/base/CResourceModule.h"
#include "platform/dialogs/MessageBoxService.h"
#include "platform/kernel/BusyLoad.h"
#include "platform/kernel/CWinThread.h"
#include "platform/kernel/CpuList.h"
#include "platform/shell/CCommandLineInfo.h"
#include "platform/trace/Trace.h"
#include "platform/trace/TraceSession.h"
#include "res/Resource.h"
#include "res/SkelvorProgram.h"
#include "res/SkelvorResources.h"
#include "view/CSkelvorView.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const BenchArgs args(argc, argv, {"--level", "--seconds", "--globes"});
    const std::string levelName = args.Text("--level") ? args.Text("--level") : "";
    const double seconds = args.Number("--seconds", 10);
    const int globes = args.Count("--globes", 8);
    // --trace, --cpus and --load as the program takes them.
    CCommandLineInfo info;
    info.Parse(std::vector<CString>(args.Rest().begin(), args.Rest().end()));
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
        load = std::make_unique<BusyLoad>(info.m_nLoad, SkelvorProgram().threadsNeeded);

    UseOffscreenPlatform();
    QApplication app(argc, argv);
    AfxSetResourceHandle(&SkelvorResources());
    SetMessageBoxHook([](const MessageBoxRequest&) { return IDOK; });

    auto* view = new CSkelvorView;
    StandingGame::Show(*view, 640, 480);
    StandingGame{level, level, globes}.Start(*view);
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
