// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// How long a game's Stop takes to bring up the game-over box, untraced and with --trace on and
// the trace at its caps: 48 threads that keep their 32,768 events each (the trace's limits),
// besides the game's own. A stop asks for the trace file to be written again; the box must not
// wait for that. Real games of the runner and ten globes on an off-screen view, each stopped
// from the menu's command after a short while.
//
//   stop_box_bench [--stops N] [--rounds R]        (defaults 10 and 3)
//
// Each round plays N games untraced, then N traced; it prints each stop's time from the Stop
// command to the box, and the medians.

#include "bench/support/BenchArgs.h"
#include "bench/support/Percentile.h"
#include "bench/support/RunLoop.h"
#include "bench/support/StandingGame.h"
#include "platform/base/CResourceModule.h"
#include "platform/dialogs/MessageBoxService.h"
#include "platform/trace/Trace.h"
#include "platform/trace/TraceSession.h"
#include "platform/windows/MainThreadEventLoop.h"
#include "res/Resource.h"
#include "res/SkelvorProgram.h"
#include "res/SkelvorResources.h"
#include "view/CSkelvorView.h"

#include <QApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kGlobes = 10;
constexpr int kFullThreads = 48;        // the threads the trace keeps
constexpr int kEventsPerThread = 32768; // the events each keeps

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Threads whose rings are full, alive until the object goes, so that the trace never lets go
// of their events.
class FullRings {
public:
    FullRings() {
        static constexpr trace::Site kFill = trace::Span("draw", "frame");
        for (int t = 0; t < kFullThreads; ++t)
            m_threads.emplace_back([this, t] {
                trace::NameThread(trace::CurrentThreadId(), "full " + std::to_string(t + 1),
                                  2000 + t);
                const std::int64_t start = trace::Now();
                for (int i = 0; i < kEventsPerThread; ++i)
                    trace::Record(kFill, start + i * 50'000'000LL, 3'000, i);
                std::unique_lock lock(m_mutex);
                ++m_filled;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_ending; });
            });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_filled == kFullThreads; });
    }
    ~FullRings() {
        {
            std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_changed.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_filled = 0;      // guarded by m_mutex
    bool m_ending = false; // guarded by m_mutex
    std::vector<std::thread> m_threads;
};

// Plays stops games of the runner and ten globes, each stopped after a short while; the time
// from each Stop command to its box, in milliseconds.
std::vector<double> StopTimes(CSkelvorView& view, int stops, const Clock::time_point& boxAt) {
    std::vector<double> times;
    StandingGame game;
    game.globes = kGlobes;
    for (int i = 0; i < stops; ++i) {
        game.Start(view);
        RunEventLoop(0.5);
        const auto stop = Clock::now();
        view.SendMessage(WM_COMMAND, ID_STARTSTOP, 0); // the box is answered at once
        times.push_back(Milliseconds(boxAt - stop));
        RunEventLoop(0.2);
    }
    return times;
}

void Print(const char* what, const std::vector<double>& times) {
    std::printf("%s: median %.1f ms, max %.1f ms; stop by stop:", what, Percentile(times, 0.5),
                *std::max_element(times.begin(), times.end()));
    for (double t : times)
        std::printf(" %.1f", t);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    const BenchArgs args(argc, argv, {"--stops", "--rounds"});
    const int stops = std::max(1, args.Count("--stops", 10));
    const int rounds = std::max(1, args.Count("--rounds", 3));
    UseOffscreenPlatform();
    if (!std::getenv("SKELVOR_MIDI_DEVICE"))
        setenv("SKELVOR_MIDI_DEVICE", "none", 1);
    SetProgramInfo(SkelvorProgram());
    QApplication app(argc, argv);
    InstallMainThreadQueue();
    AfxSetResourceHandle(&SkelvorResources());
    if (!AfxFindResourceHandle(IDB_GLOBE_FIRST, ResourceType::Bitmap)) {
        std::fprintf(stderr, "stop_box_bench: built without the globe pictures\n");
        return 1;
    }
    Clock::time_point boxAt;
    SetMessageBoxHook([&](const MessageBoxRequest&) {
        boxAt = Clock::now();
        return IDOK;
    });
    auto* view = new CSkelvorView;
    StandingGame::Show(*view, 640, 480);

    char folder[] = "/tmp/stop_box_bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string path = std::string(folder) + "/game.json";
    std::vector<double> untraced, traced;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<double> plain = StopTimes(*view, stops, boxAt);
        Print("untraced", plain);
        untraced.insert(untraced.end(), plain.begin(), plain.end());

        TraceSession::Begin(path, false);
        std::vector<double> withTrace;
        {
            const FullRings full;
            withTrace = StopTimes(*view, stops, boxAt);
            const auto endStart = Clock::now();
            TraceSession::Flush();
            std::printf("traced, the file's last write after the last stop: %.0f ms (%.1f MB)\n",
                        Milliseconds(Clock::now() - endStart),
                        double(std::filesystem::file_size(path)) / 1e6);
        }
        TraceSession::EndForTesting();
        Print("traced at the trace's caps", withTrace);
        traced.insert(traced.end(), withTrace.begin(), withTrace.end());
    }
    const double plainMedian = Percentile(untraced, 0.5);
    const double tracedMedian = Percentile(traced, 0.5);
    std::printf("Stop to game-over box, %d stops each: untraced median %.1f ms, traced at the "
                "caps median %.1f ms (max %.1f ms): %+.1f ms\n",
                int(traced.size()), plainMedian, tracedMedian,
                *std::max_element(traced.begin(), traced.end()), tracedMedian - plainMedian);
    std::filesystem::remove_all(folder);
    delete view;
    return 0;
}
