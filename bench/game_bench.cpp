// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// Plays real games on an off-screen view and prints how the drawing threads keep time: the
// runner's step period and the globes' frame period against their nominal delays, how long each
// step holds the drawing lock, the GUI thread's repaints, the stop of a whole game, the process's
// CPU use against the floor (bench/Floor.h) and with the music on, the runner's step rate at low
// priorities while every core is busy, how long an idle runner takes to stop then (with the idle
// level as this process sets it, and forced into the idle class), and the longest stop of a
// played game, and what the trace costs; the steps are read from the trace. Run it as an
// ordinary user to see what the levels do without privilege.
//
//   game_bench [--seconds N] [--cpu-seconds C] [--stops S] [--priority-seconds M]
//              [--busy-per-core K] [--trace FILE]            (defaults 20, 10, 60, 3, 2)
//
// --trace writes the played games' trace to FILE, as the program's --trace does.
//
// The music's share needs an output that opens (SKELVOR_MIDI_DEVICE as for the program; the
// built-in synthesizer needs a sound server); without one that line says so.

#include "bench/Floor.h"
#include "bench/Percentile.h"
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
#include "threads/CAnimThread.h"
#include "threads/CGDIThread.h"
#include "threads/CRunnerThread.h"
#include "view/CSkelvorView.h"
#include "view/ViewTestHook.h"

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/resource.h>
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

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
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
    static constexpr trace::Site kProbe{"probe", 'X', "n", trace::ArgKind::Int};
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

// Globe frames for a build without the real pictures: a disc on white.
void AddStandInGlobes(CResourceModule& module) {
    static std::deque<QByteArray> bytes;
    for (int i = 0; i < kGlobeFrames; ++i) {
        QImage image(50, 50, QImage::Format_Indexed8);
        image.setColorCount(2);
        image.setColor(0, qRgb(255, 255, 255));
        image.setColor(1, qRgb(20 + 10 * i, 90, 200));
        image.fill(0);
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x)
                if ((x - 25) * (x - 25) + (y - 25) * (y - 25) < 400)
                    image.setPixel(x, y, 1);
        QByteArray& bmp = bytes.emplace_back();
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        module.AddBitmap(
            IDB_GLOBE_FIRST + UINT(i),
            {reinterpret_cast<const unsigned char*>(bmp.constData()), std::size_t(bmp.size())});
    }
}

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

void RunFor(double seconds, const std::function<void()>& tick) {
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        tick();
        QThread::msleep(2);
    }
}

int Cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// How the idle level is given to the runner: as SetThreadPriority sets it in this process, or
// forced into the idle class (what an ordinary user's process could not leave again).
enum class Idle { AsSet, IdleClass };

// Runs the main thread's event loop, as the program does, for that long.
void RunEventLoop(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Main thread. Starts a game whose runner stands still, with that many globes: nothing ends it,
// and the runner speeds up to its fastest delay on its own.
void StartStandingGame(BenchView& view, Recorder& recorder, int priority, Idle idle,
                       int globes = 0) {
    recorder.Forget();
    view.Hook().SetRunnerPriority(priority);
    view.SendMessage(WM_COMMAND, ID_STARTSTOP, 0);
    view.Hook().SetDirection(0, 0);
    while (view.Hook().Threads().GetCount() < 1 + globes)
        view.SpawnThread(CSkelvorView::kGlobe, 0, 0);
    view.Hook().StopAddingGlobes();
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
        RunFor(0.01, [] {});
    }
    return true;
}

struct StandingGame {
    double cpuPerSecond = 0; // the process's CPU seconds per wall second
    double runnerHoldMedian = 0, runnerHoldP99 = 0, globeHoldMedian = 0, globeHoldP99 = 0; // us
};

// A standing game at the runner's fastest, the main thread in its event loop as in the program:
// the process's CPU use, and the steps' lock hold times read from the trace.
StandingGame GameCpu(BenchView& view, Recorder& recorder, double seconds) {
    StartStandingGame(view, recorder, THREAD_PRIORITY_NORMAL, Idle::AsSet, kGlobes);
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
    for (const trace::ThreadEvents& t : trace::Take().threads) {
        const bool isRunner = IsRunnerThread(t);
        if (!isRunner && !IsGlobeThread(t))
            continue;
        for (const trace::Event& e : t.events)
            if (e.site->role == trace::Role::LockHold && e.start >= from && e.start < to)
                (isRunner ? runner : globe).push_back(double(e.duration) / 1e3);
    }
    return {cpu / wall, Percentile(runner, 0.5), Percentile(runner, 0.99), Percentile(globe, 0.5),
            Percentile(globe, 0.99)};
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
    RunFor(seconds, [] {});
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
        RunFor(0.3, [] {});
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

} // namespace

int main(int argc, char** argv) {
    double seconds = 20;
    double cpuSeconds = 10;
    int stops = 60;
    double prioritySeconds = 3;
    int busyPerCore = 2;
    const char* tracePath = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--cpu-seconds"))
            cpuSeconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--stops"))
            stops = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--priority-seconds"))
            prioritySeconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--busy-per-core"))
            busyPerCore = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--trace"))
            tracePath = argv[++i];
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // As the program names itself: its MIDI device choice and its sound clients' names.
    SetProgramInfo(SkelvorProgram());
    QApplication app(argc, argv);
    // As the program does at start-up.
    ThreadScheduling::RaiseNiceLimit();
    ThreadScheduling::SetRaiseService(&RealtimeKit::RaiseOnSystemBus);
    InstallMainThreadQueue();

    static CResourceModule standIn;
    AfxSetResourceHandle(&SkelvorResources());
    const bool realGlobes = AfxFindResourceHandle(IDB_GLOBE_FIRST, ResourceType::Bitmap) != nullptr;
    if (!realGlobes) {
        AddStandInGlobes(standIn);
        AfxSetResourceHandle(&standIn);
    }
    std::atomic<int> boxes{0};
    SetMessageBoxHook([&](const MessageBoxRequest&) {
        ++boxes;
        return IDOK;
    });

    trace::Start();
    Recorder recorder;
    auto* view = new BenchView;
    view->Create(nullptr, nullptr);
    view->Widget()->resize(kWidth, kHeight);
    view->Widget()->show();
    RunFor(0.2, [] {});
    view->Hook().SetMaxGlobes(kGlobes);

    // A game with ten globes, steered around the obstacles, restarted when it ends.
    const auto wallStart = Clock::now();
    const auto presentsStart = ViewWidget::PresentCount();
    RunFor(seconds, [&] {
        KeepGameRunning(*view, recorder, kGlobes);
        Steer(*view);
    });
    const double wall = Seconds(Clock::now() - wallStart);
    const auto presents = ViewWidget::PresentCount() - presentsStart;
    if (view->IsRunning())
        view->SendMessage(WM_COMMAND, ID_STARTSTOP, 0);
    const int games = view->m_games;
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
            return 1;
        }
    }

    std::printf("globe pictures: %s; %d globes; %.1f s; %d game(s) ended\n",
                realGlobes ? "real" : "stand-in", kGlobes, wall, games);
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
                std::chrono::duration<double, std::milli>(view->m_longestStop).count(),
                view->m_games);
    std::fflush(stdout);

    // The stop of a whole game: runner and ten globes, each caught somewhere in its step.
    std::vector<double> stopMs;
    for (int k = 0; k < stops; ++k) {
        StartStandingGame(*view, recorder, THREAD_PRIORITY_NORMAL, Idle::AsSet, kGlobes);
        RunEventLoop(0.1 + 0.2 * (k % 7) / 6.0);
        const auto start = Clock::now();
        view->SendMessage(WM_COMMAND, ID_STARTSTOP, 0);
        stopMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("stop of a game with %d globes: median %.1f ms, p99 %.1f ms, max %.1f ms (%d "
                "stops)\n",
                kGlobes, Percentile(stopMs, 0.5), Percentile(stopMs, 0.99),
                stopMs.empty() ? 0.0 : *std::max_element(stopMs.begin(), stopMs.end()), stops);
    std::fflush(stdout);

    // CPU: a standing game at the runner's fastest, the main thread in its event loop as in the
    // program, in turns with the floor (the view idle, its music thread stopped) and with the
    // music on its device; each ratio is taken turn by turn, so that the machine's drift between
    // turns does not move it, and the median of the turns is shown.
    constexpr int kRounds = 3;
    std::unique_ptr<CMidiPlayerHolder> music;
    RestartMusic(music, true);
    const bool musicPlays = music->Player() != nullptr;
    std::vector<double> silent, floorCpu, overFloor, musicOverSilent;
    std::vector<double> floorRunnerHold, floorRunnerHoldP99, floorGlobeHold, floorGlobeHoldP99;
    std::vector<double> gameRunnerHold, gameRunnerHoldP99, gameGlobeHold, gameGlobeHoldP99;
    for (int round = 0; round < kRounds; ++round) {
        RestartMusic(music, false);
        const StandingGame game = GameCpu(*view, recorder, cpuSeconds / 2);
        silent.push_back(game.cpuPerSecond);
        gameRunnerHold.push_back(game.runnerHoldMedian);
        gameRunnerHoldP99.push_back(game.runnerHoldP99);
        gameGlobeHold.push_back(game.globeHoldMedian);
        gameGlobeHoldP99.push_back(game.globeHoldP99);
        StopMusic();
        WaitForMusicThreads(INFINITE);
        const FloorFigures floor = RunFloor(kGlobes, cpuSeconds / 2);
        floorCpu.push_back(floor.cpuPerSecond);
        floorRunnerHold.push_back(floor.runnerHoldMedian);
        floorRunnerHoldP99.push_back(floor.runnerHoldP99);
        floorGlobeHold.push_back(floor.globeHoldMedian);
        floorGlobeHoldP99.push_back(floor.globeHoldP99);
        overFloor.push_back(floorCpu.back() > 0 ? silent.back() / floorCpu.back() : 0.0);
        if (musicPlays) {
            RestartMusic(music, true);
            musicOverSilent.push_back(GameCpu(*view, recorder, cpuSeconds / 2).cpuPerSecond /
                                      silent.back());
        }
    }
    RestartMusic(music, false);

    // Every core busy inside this process: the runner's step rate by priority.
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
        RunnerRate(*view, recorder, THREAD_PRIORITY_NORMAL, prioritySeconds, normalSteps);
    const double lowest =
        RunnerRate(*view, recorder, THREAD_PRIORITY_LOWEST, prioritySeconds, lowestSteps);
    const double idle =
        RunnerRate(*view, recorder, THREAD_PRIORITY_IDLE, prioritySeconds, idleSteps);
    const double idleClass = RunnerRate(*view, recorder, THREAD_PRIORITY_IDLE, prioritySeconds,
                                        idleClassSteps, Idle::IdleClass);
    constexpr int kStops = 10;
    const StopTimes stopAsSet = IdleStops(*view, recorder, Idle::AsSet, kStops);
    const StopTimes stopIdleClass = IdleStops(*view, recorder, Idle::IdleClass, kStops);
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
    std::printf("message boxes: %d\n", boxes.load());

    view->DestroyWindow();
    music.reset();

    std::printf("CPU seconds per wall second, %d globes, runner at its fastest, median of %d "
                "turns: game %.4f, floor %.4f; game / floor %.2f (turns:",
                kGlobes, kRounds, Percentile(silent, 0.5), Percentile(floorCpu, 0.5),
                Percentile(overFloor, 0.5));
    for (double r : overFloor)
        std::printf(" %.2f", r);
    std::printf(")\n");
    // The same steps' holds in the game and on the floor, turn by turn: what the machine alone
    // adds to a step's hold, against what the game's own work does.
    std::printf("the game's lock hold in those turns, median of %d: runner step median %.1f us, "
                "p99 %.1f us; globe step median %.1f us, p99 %.1f us\n",
                kRounds, Percentile(gameRunnerHold, 0.5), Percentile(gameRunnerHoldP99, 0.5),
                Percentile(gameGlobeHold, 0.5), Percentile(gameGlobeHoldP99, 0.5));
    std::printf("the floor's mutex hold, median of %d turns: runner step median %.1f us, p99 %.1f "
                "us; globe step median %.1f us, p99 %.1f us\n",
                kRounds, Percentile(floorRunnerHold, 0.5), Percentile(floorRunnerHoldP99, 0.5),
                Percentile(floorGlobeHold, 0.5), Percentile(floorGlobeHoldP99, 0.5));
    if (musicPlays) {
        std::printf("with the music / without, median of %d turns: %.2f (turns:", kRounds,
                    Percentile(musicOverSilent, 0.5));
        for (double r : musicOverSilent)
            std::printf(" %.2f", r);
        std::printf(")\n");
    } else {
        std::printf("with the music: no MIDI output opened, not measured\n");
    }
    return 0;
}
