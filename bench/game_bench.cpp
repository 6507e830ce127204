// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// Plays real games on an off-screen view and prints how the drawing threads keep time: the
// runner's step period and the globes' frame period against their nominal delays, how long each
// step holds the drawing lock, the GUI thread's repaints, a standing game's lock holds timed as
// bench/window_bench.py holds times them in the program's window, the stop of a whole game, the
// process's CPU use against the floor (bench/Floor.h) and with the music on, the runner's step rate
// at low priorities while every core is busy, how long an idle runner takes to stop then (with the
// idle level as this process sets it, and forced into the idle class), and the longest stop of a
// played game, and what the trace costs; the steps are read from the trace. Run it as an
// ordinary user to see what the levels do without privilege.
//
//   game_bench [--seconds N] [--hold-seconds H] [--cpu-seconds C] [--stops S]
//              [--priority-seconds M] [--busy-per-core K] [--trace FILE]
//                                                            (defaults 20, 60, 10, 60, 3, 2)
//
// --trace writes the played games' trace to FILE, as the program's --trace does.
//
// The music's share needs an output that opens (SKELVOR_MIDI_DEVICE as for the program; the
// built-in synthesizer needs a sound server); without one that line says so.

#include "bench/Floor.h"
#include "bench/support/BenchArgs.h"
#include "bench/support/CpuSeconds.h"
#include "bench/support/Percentile.h"
#include "bench/support/RunLoop.h"
#include "bench/support/StandingGame.h"
#include "music/CMidiPlayerHolder.h"
#include "music/MusicThread.h"
#include "platform/base/CResourceModule.h"
#include "platform/dialogs/MessageBoxService.h"
#include "platform/kernel/CWinThread.h"
#include "platform/kernel/ThreadScheduling.h"
#include "platform/shell/RealtimeKit.h"
#include "platform/trace/Trace.h"
#include "platform/trace/TraceJson.h"
#include "platform/windows/MainThreadEventLoop.h"
#include "platform/windows/ViewWidget.h"
#include "res/Resource.h"
#include "res/SkelvorProgram.h"
#include "res/SkelvorResources.h"
#include "tests/viewhook/ViewTestHook.h"
#include "threads/CAnimThread.h"
#include "threads/CGDIThread.h"
#include "threads/CRunnerThread.h"
#include "view/CSkelvorView.h"

#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kGlobes = 10;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

bool IsRunnerThread(const trace::ThreadEvents& t) {
    return t.name == "runner";
}

bool IsGlobeThread(const trace::ThreadEvents& t) {
    return t.name.rfind("globe ", 0) == 0;
}

// The drawing steps as the trace holds them: each thread's locked draws, with the nominal sleep
// before each. Main thread only.
class Recorder {
public:
    // Only the steps from now on count.
    void Reset() { m_from = trace::Now(); }
    // A new game: the runner's delay is that of its runner from now on.
    void Forget() { m_gameStart = trace::Now(); }
    // The runner's steps since Reset.
    long RunnerSteps() const {
        long steps = 0;
        for (const trace::ThreadEvents& t : trace::Take().threads)
            if (IsRunnerThread(t))
                for (const trace::Event& e : t.events)
                    steps += e.site->role == trace::Role::LockHold && e.start >= m_from;
        return steps;
    }
    // The nominal sleep of the current game's runner's latest step, 0 before its first.
    int RunnerDelay() const {
        std::int64_t latest = 0;
        int delay = 0;
        for (const trace::ThreadEvents& t : trace::Take().threads)
            if (IsRunnerThread(t))
                for (const trace::Event& e : t.events)
                    if (IsSleep(e) && e.start >= m_gameStart && e.start >= latest) {
                        latest = e.start;
                        delay = int(e.arg0.Int());
                    }
        return delay;
    }
    // The figures of the steps since Reset, from snapshot.
    void Collect(const trace::Snapshot& snapshot) {
        for (const trace::ThreadEvents& t : snapshot.threads) {
            m_events += t.events.size();
            const bool runner = IsRunnerThread(t);
            if (!runner && !IsGlobeThread(t))
                continue;
            std::int64_t lastDraw = -1;
            long nominalMs = 0;
            for (const trace::Event& e : t.events) {
                if (e.start < m_from)
                    continue;
                if (IsSleep(e))
                    nominalMs = long(e.arg0.Int());
                if (e.site->role != trace::Role::LockHold)
                    continue;
                (runner ? m_runnerHold : m_globeHold).push_back(double(e.duration) / 1e3);
                if (lastDraw >= 0 && nominalMs > 0)
                    (runner ? m_runnerPeriod : m_globePeriod)
                        .push_back(double(e.start - lastDraw) / 1e6 / double(nominalMs));
                lastDraw = e.start;
            }
        }
    }

    std::vector<double> m_runnerHold, m_globeHold, m_runnerPeriod, m_globePeriod;
    std::size_t m_events = 0;

private:
    static bool IsSleep(const trace::Event& e) { return std::strcmp(e.site->name, "sleep") == 0; }

    std::int64_t m_from = 0;
    std::int64_t m_gameStart = 0;
};

// What recording an event costs the recording thread, in nanoseconds: the median of five runs.
double NanosecondsPerEvent() {
    static constexpr trace::Site kProbe = trace::Span("probe", "n");
    constexpr int kEvents = 2'000'000;
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        double ns = 0;
        std::thread([&] {
            const auto start = Clock::now();
            for (int i = 0; i < kEvents; ++i)
                trace::SpanEnd(kProbe, trace::SpanStart(), i);
            ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kEvents;
        }).join();
        runs.push_back(ns);
    }
    return Percentile(runs, 0.5);
}

// The play field view with each Start/Stop that ends a game timed.
class BenchView : public CSkelvorView {
public:
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map{CSkelvorView::GetMessageMap(),
                                    {MapCommand(ID_STARTSTOP, &BenchView::OnTimedStartStop)}};
        return &map;
    }
    void OnTimedStartStop() {
        const bool ending = IsRunning();
        const auto start = Clock::now();
        OnStartStop();
        if (ending) {
            m_longestStop = std::max(m_longestStop, Clock::now() - start);
            ++m_games;
        }
    }
    ViewTestHook Hook() { return ViewTestHook(*this); }
    Clock::duration m_longestStop{};
    int m_games = 0;
};

// Steers the runner around what lies ahead, as a player would, by setting its direction.
void Steer(BenchView& view) {
    if (view.Hook().Threads().IsEmpty())
        return;
    const CGDIThread* runner = view.Hook().Threads().GetHead();
    const int x = runner->m_x;
    const int y = runner->m_y;
    HDC surface = view.Surface();
    const auto clear = [&](int dx, int dy) {
        if (dx == 0 && dy == 0)
            return false;
        for (int k = 1; k <= 10; ++k)
            for (int cx = 0; cx < 2; ++cx)
                for (int cy = 0; cy < 2; ++cy)
                    if (surface->GetPixel(x + 2 * k * dx + cx, y + 2 * k * dy + cy) != 0xFFFFFF)
                        return false;
        return true;
    };
    const auto [dx, dy] = view.Hook().Direction();
    if (clear(dx, dy))
        return;
    static unsigned turn = 0;
    ++turn;
    for (int i = 0; i < 8; ++i) {
        static constexpr int kDirs[8][2] = {{1, 1},   {1, 0},  {1, -1}, {0, -1},
                                            {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}};
        const auto& d = kDirs[(turn + unsigned(i)) % 8];
        if (clear(d[0], d[1])) {
            view.Hook().SetDirection(d[0], d[1]);
            return;
        }
    }
}

void KeepGameRunning(BenchView& view, Recorder& recorder, int globes) {
    if (!view.IsRunning()) {
        recorder.Forget();
        view.SendMessage(WM_COMMAND, ID_STARTSTOP, 0);
    }
    while (view.Hook().Threads().GetCount() < 1 + globes)
        view.SpawnThread(CSkelvorView::kGlobe, 0, 0);
    view.Hook().StopAddingGlobes(); // no more from the timer
}

int Cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// How the idle level is given to the runner: as SetThreadPriority sets it in this process, or
// forced into the idle class (what an ordinary user's process could not leave again).
enum class Idle { AsSet, IdleClass };

// Main thread. Starts a game whose runner stands still, with that many globes: nothing ends it,
// and the runner speeds up to its fastest delay on its own.
void StartStandingGame(BenchView& view, Recorder& recorder, int priority, Idle idle,
                       int globes = 0) {
    recorder.Forget();
    StandingGame game;
    game.runnerPriority = priority;
    game.globePriority = view.Hook().GlobePriority();
    game.globes = globes;
    game.Start(view);
    if (idle == Idle::IdleClass && !view.Hook().Threads().IsEmpty()) {
        sched_param none{};
        sched_setscheduler(pid_t(view.Hook().Threads().GetHead()->ThreadId()), SCHED_IDLE, &none);
    }
}

// Main thread: until the runner steps at its fastest delay (false if it never did in time).
bool AwaitFastestRunner(Recorder& recorder) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (recorder.RunnerDelay() != CRunnerThread::kFastestDelayMs) {
        if (Clock::now() > deadline)
            return false;
        RunFor(0.01);
    }
    return true;
}

struct StandingFigures {
    double cpuPerSecond = 0; // the process's CPU seconds per wall second
    double runnerHoldMedian = 0, runnerHoldP99 = 0, globeHoldMedian = 0, globeHoldP99 = 0; // us
    std::size_t runnerSteps = 0, globeSteps = 0; // the steps those figures are taken over
};

// The runner's and the globes' lock holds from snapshot, in microseconds, of the steps that began
// in [from, to). Where a drawing thread's ring no longer holds its oldest events, the span starts
// at its first step still kept, so that the runner's and the globes' figures cover the same time
// (as bench/window_bench.py holds takes them from the program's trace).
void LockHolds(const trace::Snapshot& snapshot, std::int64_t from, std::int64_t to,
               std::vector<double>& runner, std::vector<double>& globe) {
    for (const trace::ThreadEvents& t : snapshot.threads) {
        if (t.dropped == 0 || (!IsRunnerThread(t) && !IsGlobeThread(t)))
            continue;
        for (const trace::Event& e : t.events)
            if (e.site->role == trace::Role::LockHold) {
                from = std::max(from, e.start);
                break;
            }
    }
    for (const trace::ThreadEvents& t : snapshot.threads) {
        const bool isRunner = IsRunnerThread(t);
        if (!isRunner && !IsGlobeThread(t))
            continue;
        for (const trace::Event& e : t.events)
            if (e.site->role == trace::Role::LockHold && e.start >= from && e.start < to)
                (isRunner ? runner : globe).push_back(double(e.duration) / 1e3);
    }
}

// The standing game started on view, from the runner's fastest delay on for seconds, the main
// thread in its event loop as in the program: the process's CPU use, and the steps' lock hold
// times read from the trace. The game is stopped after.
StandingFigures TimeStandingGame(BenchView& view, Recorder& recorder, double seconds) {
    AwaitFastestRunner(recorder);
    // Traced, as the whole run is: recording adds about 0.2 % (see the trace's figures).
    const auto start = Clock::now();
    const std::int64_t from = trace::Now();
    const double cpu0 = CpuSeconds();
    RunEventLoop(seconds);
    const double cpu = CpuSeconds() - cpu0;
    const std::int64_t to = trace::Now();
    const double wall = Seconds(Clock::now() - start);
    view.SendMessage(WM_COMMAND, ID_STARTSTOP, 0);
    std::vector<double> runner, globe;
    LockHolds(trace::Take(), from, to, runner, globe);
    return {cpu / wall,
            Percentile(runner, 0.5),
            Percentile(runner, 0.99),
            Percentile(globe, 0.5),
            Percentile(globe, 0.99),
            runner.size(),
            globe.size()};
}

// A standing game with ten globes started at once, at the runner's fastest.
StandingFigures GameCpu(BenchView& view, Recorder& recorder, double seconds) {
    StartStandingGame(view, recorder, THREAD_PRIORITY_NORMAL, Idle::AsSet, kGlobes);
    return TimeStandingGame(view, recorder, seconds);
}

// The lock holds of a standing game of ten globes at the runner's fastest delay, timed as
// bench/window_bench.py holds times them in the program's own window, so that the two can be
// set side by side: the same game, the same span of the trace and the same percentiles. In the
// program the globes come 5 s apart, and their steps fall at different moments of their 50 ms
// frame; here they come a tenth of a frame apart, which spreads them alike without the wait.
void StandingHolds(BenchView& view, Recorder& recorder, double seconds) {
    StartStandingGame(view, recorder, THREAD_PRIORITY_NORMAL, Idle::AsSet);
    constexpr double kFrameSeconds = 0.05;
    for (int i = 0; i < kGlobes; ++i) {
        RunEventLoop(kFrameSeconds / kGlobes);
        view.SpawnThread(CSkelvorView::kGlobe, 0, 0);
    }
    const StandingFigures game = TimeStandingGame(view, recorder, seconds);
    std::printf("standing game, %d globes, runner at its fastest, %.0f s: runner step hold median "
                "%.1f us, p99 %.1f us (%zu steps); globe step hold median %.1f us, p99 %.1f us "
                "(%zu steps)\n",
                kGlobes, seconds, game.runnerHoldMedian, game.runnerHoldP99, game.runnerSteps,
                game.globeHoldMedian, game.globeHoldP99, game.globeSteps);
    std::fflush(stdout);
}

// The music thread started again, on the player's device or (withDevice false) silent, as
// without one.
void RestartMusic(std::unique_ptr<CMidiPlayerHolder>& holder, bool withDevice) {
    StopMusic();
    WaitForMusicThreads(INFINITE);
    holder.reset();
    if (withDevice)
        holder = std::make_unique<CMidiPlayerHolder>();
    StartMusic(holder ? holder->Player() : nullptr);
}

// The runner's steps per second at a priority, standing still on an empty field, timed once its
// delay has reached its floor; steps is how many were timed.
double RunnerRate(BenchView& view, Recorder& recorder, int priority, double seconds, long& steps,
                  Idle idle = Idle::AsSet) {
    StartStandingGame(view, recorder, priority, idle);
    AwaitFastestRunner(recorder);
    const long before = recorder.RunnerSteps();
    const auto start = Clock::now();
    RunFor(seconds);
    steps = recorder.RunnerSteps() - before;
    const double rate = double(steps) / Seconds(Clock::now() - start);
    view.SendMessage(WM_COMMAND, ID_STARTSTOP, 0);
    return rate;
}

struct StopTimes {
    double medianMs;
    double maxMs;
    const char* runnerClass; // the idle runner's scheduling during the game
};

// Main thread. Times the stops of games with an idle runner that has run for a while.
StopTimes IdleStops(BenchView& view, Recorder& recorder, Idle idle, int rounds) {
    std::vector<double> ms;
    const char* runnerClass = "?";
    for (int i = 0; i < rounds; ++i) {
        StartStandingGame(view, recorder, THREAD_PRIORITY_IDLE, idle);
        RunFor(0.3);
        if (!view.Hook().Threads().IsEmpty()) {
            const auto tid = pid_t(view.Hook().Threads().GetHead()->ThreadId());
            runnerClass = (sched_getscheduler(tid) & ~SCHED_RESET_ON_FORK) == SCHED_IDLE
                              ? "SCHED_IDLE"
                              : "SCHED_OTHER nice 19";
        }
        const auto start = Clock::now();
        view.SendMessage(WM_COMMAND, ID_STARTSTOP, 0);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return {Percentile(ms, 0.5), Percentile(ms, 1.0), runnerClass};
}

// Games with ten globes, steered around the obstacles, restarted when they end: the steps'
// periods and lock holds, the repaints, what the trace costs and the longest stop of a played
// game. False where the trace could not be written to tracePath.
bool PlayedGames(BenchView& view, Recorder& recorder, double seconds, const char* tracePath) {
    const auto wallStart = Clock::now();
    const auto presentsStart = ViewWidget::PresentCount();
    RunFor(seconds, [&] {
        KeepGameRunning(view, recorder, kGlobes);
        Steer(view);
    });
    const double wall = Seconds(Clock::now() - wallStart);
    const auto presents = ViewWidget::PresentCount() - presentsStart;
    if (view.IsRunning())
        view.SendMessage(WM_COMMAND, ID_STARTSTOP, 0);
    const int games = view.m_games;
    const auto takeStart = Clock::now();
    const trace::Snapshot snapshot = trace::Take();
    const auto takeEnd = Clock::now();
    const std::string json = trace::ToJson(snapshot, 1, program_invocation_short_name);
    const auto jsonEnd = Clock::now();
    recorder.Collect(snapshot);
    if (tracePath) {
        std::FILE* file = std::fopen(tracePath, "w");
        bool written = file && std::fwrite(json.data(), 1, json.size(), file) == json.size();
        if (file && std::fclose(file) != 0)
            written = false;
        if (!written) {
            std::fprintf(stderr, "game_bench: cannot write %s\n", tracePath);
            return false;
        }
    }

    std::printf("%d globes; %.1f s; %d game(s) ended\n", kGlobes, wall, games);
    std::printf("runner step period / nominal delay: median %.3f, p99 %.3f (%zu steps)\n",
                Percentile(recorder.m_runnerPeriod, 0.5), Percentile(recorder.m_runnerPeriod, 0.99),
                recorder.m_runnerPeriod.size());
    std::printf("globe frame period / 50 ms:         median %.3f, p99 %.3f (%zu frames)\n",
                Percentile(recorder.m_globePeriod, 0.5), Percentile(recorder.m_globePeriod, 0.99),
                recorder.m_globePeriod.size());
    std::printf("lock hold per runner step: median %.1f us, p99 %.1f us\n",
                Percentile(recorder.m_runnerHold, 0.5), Percentile(recorder.m_runnerHold, 0.99));
    std::printf("lock hold per globe step:  median %.1f us, p99 %.1f us\n",
                Percentile(recorder.m_globeHold, 0.5), Percentile(recorder.m_globeHold, 0.99));
    std::printf("repaints per second: %.1f\n", double(presents) / wall);
    const double perEvent = NanosecondsPerEvent();
    const double eventsPerSecond = double(recorder.m_events) / wall;
    std::printf("trace: %.1f ns per event, %.0f events per second in the game: %.4f CPU seconds "
                "per wall second\n",
                perEvent, eventsPerSecond, perEvent * eventsPerSecond / 1e9);
    std::printf("trace file of %zu events (%zu bytes): copied in %.1f ms, formatted in %.1f ms\n",
                recorder.m_events, json.size(),
                std::chrono::duration<double, std::milli>(takeEnd - takeStart).count(),
                std::chrono::duration<double, std::milli>(jsonEnd - takeEnd).count());
    std::printf("longest stop of a played game: %.1f ms (%d stops)\n",
                std::chrono::duration<double, std::milli>(view.m_longestStop).count(),
                view.m_games);
    std::fflush(stdout);
    return true;
}

// The stop of a whole game: runner and ten globes, each caught somewhere in its step.
void GameStops(BenchView& view, Recorder& recorder, int stops) {
    std::vector<double> stopMs;
    for (int k = 0; k < stops; ++k) {
        StartStandingGame(view, recorder, THREAD_PRIORITY_NORMAL, Idle::AsSet, kGlobes);
        RunEventLoop(0.1 + 0.2 * (k % 7) / 6.0);
        const auto start = Clock::now();
        view.SendMessage(WM_COMMAND, ID_STARTSTOP, 0);
        stopMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("stop of a game with %d globes: median %.1f ms, p99 %.1f ms, max %.1f ms (%d "
                "stops)\n",
                kGlobes, Percentile(stopMs, 0.5), Percentile(stopMs, 0.99), Percentile(stopMs, 1.0),
                stops);
    std::fflush(stdout);
}

// The process's CPU and the steps' lock holds in a standing game, turn by turn against the
// floor and with the music on.
struct CpuTurns {
    static constexpr int kRounds = 3;
    bool musicPlays = false;
    std::vector<double> silent, floorCpu, overFloor, musicOverSilent;
    std::vector<double> floorRunnerHold, floorRunnerHoldP99, floorGlobeHold, floorGlobeHoldP99;
    std::vector<double> gameRunnerHold, gameRunnerHoldP99, gameGlobeHold, gameGlobeHoldP99;
};

// CPU: a standing game at the runner's fastest, the main thread in its event loop as in the
// program, in turns with the floor (the view idle, its music thread stopped) and with the music
// on its device; each ratio is taken turn by turn, so that the machine's drift between turns does
// not move it, and the median of the turns is shown. The music is left silent.
CpuTurns CpuAgainstTheFloor(BenchView& view, Recorder& recorder, double cpuSeconds,
                            std::unique_ptr<CMidiPlayerHolder>& music) {
    CpuTurns turns;
    RestartMusic(music, true);
    turns.musicPlays = music->Player() != nullptr;
    for (int round = 0; round < CpuTurns::kRounds; ++round) {
        RestartMusic(music, false);
        const StandingFigures game = GameCpu(view, recorder, cpuSeconds / 2);
        turns.silent.push_back(game.cpuPerSecond);
        turns.gameRunnerHold.push_back(game.runnerHoldMedian);
        turns.gameRunnerHoldP99.push_back(game.runnerHoldP99);
        turns.gameGlobeHold.push_back(game.globeHoldMedian);
        turns.gameGlobeHoldP99.push_back(game.globeHoldP99);
        StopMusic();
        WaitForMusicThreads(INFINITE);
        const FloorFigures floor = RunFloor(kGlobes, cpuSeconds / 2);
        turns.floorCpu.push_back(floor.cpuPerSecond);
        turns.floorRunnerHold.push_back(floor.runnerHoldMedian);
        turns.floorRunnerHoldP99.push_back(floor.runnerHoldP99);
        turns.floorGlobeHold.push_back(floor.globeHoldMedian);
        turns.floorGlobeHoldP99.push_back(floor.globeHoldP99);
        turns.overFloor.push_back(
            turns.floorCpu.back() > 0 ? turns.silent.back() / turns.floorCpu.back() : 0.0);
        if (turns.musicPlays) {
            RestartMusic(music, true);
            turns.musicOverSilent.push_back(GameCpu(view, recorder, cpuSeconds / 2).cpuPerSecond /
                                            turns.silent.back());
        }
    }
    RestartMusic(music, false);
    return turns;
}

void PrintCpuTurns(const CpuTurns& turns) {
    constexpr int kRounds = CpuTurns::kRounds;
    std::printf("CPU seconds per wall second, %d globes, runner at its fastest, median of %d "
                "turns: game %.4f, floor %.4f; game / floor %.2f (turns:",
                kGlobes, kRounds, Percentile(turns.silent, 0.5), Percentile(turns.floorCpu, 0.5),
                Percentile(turns.overFloor, 0.5));
    for (double r : turns.overFloor)
        std::printf(" %.2f", r);
    std::printf(")\n");
    // The same steps' holds in the game and on the floor, turn by turn: what the machine alone
    // adds to a step's hold, against what the game's own work does.
    std::printf("the game's lock hold in those turns, median of %d: runner step median %.1f us, "
                "p99 %.1f us; globe step median %.1f us, p99 %.1f us\n",
                kRounds, Percentile(turns.gameRunnerHold, 0.5),
                Percentile(turns.gameRunnerHoldP99, 0.5), Percentile(turns.gameGlobeHold, 0.5),
                Percentile(turns.gameGlobeHoldP99, 0.5));
    std::printf("the floor's mutex hold, median of %d turns: runner step median %.1f us, p99 %.1f "
                "us; globe step median %.1f us, p99 %.1f us\n",
                kRounds, Percentile(turns.floorRunnerHold, 0.5),
                Percentile(turns.floorRunnerHoldP99, 0.5), Percentile(turns.floorGlobeHold, 0.5),
                Percentile(turns.floorGlobeHoldP99, 0.5));
    if (turns.musicPlays) {
        std::printf("with the music / without, median of %d turns: %.2f (turns:", kRounds,
                    Percentile(turns.musicOverSilent, 0.5));
        for (double r : turns.musicOverSilent)
            std::printf(" %.2f", r);
        std::printf(")\n");
    } else {
        std::printf("with the music: no MIDI output opened, not measured\n");
    }
}

// Every core busy inside this process: the runner's step rate by priority, and how long an idle
// runner takes to stop.
void UnderFullLoad(BenchView& view, Recorder& recorder, double prioritySeconds, int busyPerCore) {
    const int cores = Cores();
    std::atomic<bool> busy{true};
    std::vector<std::thread> burners;
    for (int i = 0; i < cores * busyPerCore; ++i)
        burners.emplace_back([&] {
            volatile unsigned long n = 0;
            while (busy.load(std::memory_order_relaxed))
                n = n + 1;
        });
    recorder.Reset();
    long normalSteps = 0, lowestSteps = 0, idleSteps = 0, idleClassSteps = 0;
    const double normal =
        RunnerRate(view, recorder, THREAD_PRIORITY_NORMAL, prioritySeconds, normalSteps);
    const double lowest =
        RunnerRate(view, recorder, THREAD_PRIORITY_LOWEST, prioritySeconds, lowestSteps);
    const double idle =
        RunnerRate(view, recorder, THREAD_PRIORITY_IDLE, prioritySeconds, idleSteps);
    const double idleClass = RunnerRate(view, recorder, THREAD_PRIORITY_IDLE, prioritySeconds,
                                        idleClassSteps, Idle::IdleClass);
    constexpr int kStops = 10;
    const StopTimes stopAsSet = IdleStops(view, recorder, Idle::AsSet, kStops);
    const StopTimes stopIdleClass = IdleStops(view, recorder, Idle::IdleClass, kStops);
    busy = false;
    for (auto& t : burners)
        t.join();
    std::printf("with %d busy threads on %d cores, from the runner's fastest delay on: runner "
                "steps/s NORMAL %.1f (%ld steps), LOWEST %.1f (%ld), IDLE %.1f (%ld), IDLE "
                "forced into SCHED_IDLE %.1f (%ld)\n",
                cores * busyPerCore, cores, normal, normalSteps, lowest, lowestSteps, idle,
                idleSteps, idleClass, idleClassSteps);
    std::printf("runner rate LOWEST / NORMAL: %.3f\n", normal > 0 ? lowest / normal : 0.0);
    std::printf("runner rate IDLE / NORMAL:   %.3f (IDLE as set: %s)\n",
                normal > 0 ? idle / normal : 0.0, stopAsSet.runnerClass);
    std::printf("runner rate IDLE forced into SCHED_IDLE / NORMAL: %.3f\n",
                normal > 0 ? idleClass / normal : 0.0);
    std::printf("stop of an idle runner under that load, as set (%s): median %.1f ms, max %.1f ms "
                "(%d stops)\n",
                stopAsSet.runnerClass, stopAsSet.medianMs, stopAsSet.maxMs, kStops);
    std::printf("stop of an idle runner under that load, forced into SCHED_IDLE: median %.1f ms, "
                "max %.1f ms (%d stops)\n",
                stopIdleClass.medianMs, stopIdleClass.maxMs, kStops);
}

} // namespace

int main(int argc, char** argv) {
    const BenchArgs args(argc, argv,
                         {"--seconds", "--cpu-seconds", "--stops", "--priority-seconds",
                          "--busy-per-core", "--hold-seconds", "--trace"});
    UseOffscreenPlatform();
    // As the program names itself: its MIDI device choice and its sound clients' names.
    SetProgramInfo(SkelvorProgram());
    QApplication app(argc, argv);
    // As the program does at start-up.
    ThreadScheduling::RaiseNiceLimit();
    ThreadScheduling::SetRaiseService(&RealtimeKit::RaiseOnSystemBus);
    RealtimeKit::System().SetLateAnswer(&ThreadScheduling::ApplyLastAsked);
    InstallMainThreadQueue();
    AfxSetResourceHandle(&SkelvorResources());
    std::atomic<int> boxes{0};
    SetMessageBoxHook([&](const MessageBoxRequest&) {
        ++boxes;
        return IDOK;
    });

    trace::Start();
    Recorder recorder;
    auto* view = new BenchView;
    StandingGame::Show(*view, kWidth, kHeight);
    view->Hook().SetMaxGlobes(kGlobes);

    if (!PlayedGames(*view, recorder, args.Number("--seconds", 20), args.Text("--trace")))
        return 1;
    StandingHolds(*view, recorder, args.Number("--hold-seconds", 60));
    GameStops(*view, recorder, args.Count("--stops", 60));
    std::unique_ptr<CMidiPlayerHolder> music;
    const CpuTurns cpu =
        CpuAgainstTheFloor(*view, recorder, args.Number("--cpu-seconds", 10), music);
    UnderFullLoad(*view, recorder, args.Number("--priority-seconds", 3),
                  args.Count("--busy-per-core", 2));
    std::printf("message boxes: %d\n", boxes.load());

    view->DestroyWindow();
    music.reset();
    PrintCpuTurns(cpu);
    return 0;
}
