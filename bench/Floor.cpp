// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "bench/Floor.h"

#include "bench/support/CpuSeconds.h"
#include "bench/support/Percentile.h"
#include "music/MusicThread.h"
#include "res/Resource.h"
#include "threads/CAnimThread.h"
#include "threads/CRunnerThread.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
// The game's own figures.
constexpr int kGlobe = CAnimThread::kSize;
constexpr int kFrames = kGlobeFrames;
constexpr int kStartDelayMs = CRunnerThread::kStartDelayMs;
constexpr int kFastestDelayMs = CRunnerThread::kFastestDelayMs;
constexpr int kGlobeMs = CAnimThread::kFrameMs;
constexpr int kMusicPollMs = int(kTunePollMs);
constexpr auto kPresentPeriod = std::chrono::microseconds(16667);

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
    bool Empty() const { return right <= left || bottom <= top; }
    void Add(const Rect& r) {
        // An empty rectangle is replaced, not merged: otherwise its zeros would pull the result to
        // the corner. Adding {100, 100, 102, 102} to a default one gives just that, not {0, 0,
        // 102, 102}.
        if (Empty()) {
            *this = r;
            return;
        }
        left = std::min(left, r.left);
        top = std::min(top, r.top);
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
    }
};

// All that the threads share. Pixels and changed are touched only with lock held once the threads
// run; the atomics are read and written without it, as flags and counters.
struct Field {
    std::mutex lock;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kWidth * kHeight, 0xFFFFFF);
    Rect changed; // guarded by lock
    std::atomic<bool> stop{false};
    // The runner publishes its delay here so that RunFloor can tell when the warm-up is over.
    std::atomic<int> runnerDelay{kStartDelayMs};
    std::atomic<std::int64_t> runnerSteps{0}, globeSteps{0}, presents{0};
    std::atomic<bool> timing{false}; // the timed stretch: holds are kept

    // The rectangle must lie inside the field, as nothing is clipped. It is also added to changed,
    // without which the presenter would not copy it.
    void Fill(int x, int y, int w, int h, std::uint32_t colour) { // with lock held
        for (int row = y; row < y + h; ++row)
            std::fill_n(&pixels[std::size_t(row * kWidth + x)], w, colour);
        changed.Add({x, y, x + w, y + h});
    }
};

// The time from just after the lock was had to just before it is let go, kept in the timed
// stretch; added to holds once the lock is free.
class TimedHold {
public:
    TimedHold(Field& field, std::vector<double>& holds) : m_field(field), m_holds(holds) {
        m_field.lock.lock();
        // Read after the lock is had, so waiting for it doesn't count as holding it.
        m_start = Clock::now();
    }
    ~TimedHold() {
        // The end is taken before the unlock and the list grows after it, so that an allocation
        // neither lengthens the hold nor keeps other threads waiting. The list needs no lock, as
        // each belongs to one thread.
        const auto end = Clock::now();
        m_field.lock.unlock();
        if (m_field.timing.load(std::memory_order_relaxed))
            m_holds.push_back(std::chrono::duration<double, std::micro>(end - m_start).count());
    }
    // A copy would unlock the mutex a second time.
    TimedHold(const TimedHold&) = delete;
    TimedHold& operator=(const TimedHold&) = delete;

private:
    Field& m_field;
    std::vector<double>& m_holds;
    Clock::time_point m_start;
};

// Each thread under the name of the program's thread that it stands for, so that a bench timing
// the process from outside (bench/window_bench.py) can tell them apart.
void NameThisThread(const std::string& name) {
    // Linux takes at most 15 characters here and refuses a longer name, so the names have to stay
    // short.
    pthread_setname_np(pthread_self(), name.c_str());
}

void Runner(Field& field, std::vector<double>& holds) {
    NameThisThread("runner");
    int delay = kStartDelayMs;
    const int x = 100, y = 100;
    while (!field.stop.load(std::memory_order_relaxed)) {
        // Sleeps before taking the lock, so the lock is free between steps; the hold lasts to the
        // end of the loop body.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        TimedHold hold(field, holds);
        // Each step shortens the next sleep by 1 ms until the fastest delay is reached, and there
        // it stays.
        delay = std::max(kFastestDelayMs, delay - 1);
        field.Fill(x, y, 2, 2, 0xFFFFFF);
        // Reads a pixel back between clearing and drawing; volatile keeps the store of it, though
        // nothing uses the value.
        volatile std::uint32_t landed = field.pixels[std::size_t(y * kWidth + x)];
        (void)landed;
        field.Fill(x, y, 2, 2, 0x0000FF);
        field.runnerDelay.store(delay, std::memory_order_relaxed);
        field.runnerSteps.fetch_add(1, std::memory_order_relaxed);
    }
}

void Globe(Field& field, int index, const std::vector<std::vector<std::uint32_t>>& frames,
           std::vector<double>& holds) {
    NameThisThread("globe " + std::to_string(index + 1));
    // Five globes to a row, 120 pixels apart both ways: index 6 lands at x 130, y 270.
    const int x = 10 + (index % 5) * 120;
    const int y = 150 + (index / 5) * 120;
    for (int frame = 0; !field.stop.load(std::memory_order_relaxed);
         frame = (frame + 1) % kFrames) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kGlobeMs));
        TimedHold hold(field, holds);
        const std::uint32_t* from = frames[std::size_t(frame)].data();
        for (int row = 0; row < kGlobe; ++row)
            std::copy_n(from + row * kGlobe, kGlobe,
                        &field.pixels[std::size_t((y + row) * kWidth + x)]);
        // The copy above bypasses Fill, so the changed area has to be reported here.
        field.changed.Add({x, y, x + kGlobe, y + kGlobe});
        field.globeSteps.fetch_add(1, std::memory_order_relaxed);
    }
}

// Takes no lock and touches no pixel: its whole cost is the waking up.
void Music(Field& field) {
    NameThisThread("music");
    while (!field.stop.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::milliseconds(kMusicPollMs));
}

// What a window would show: the changed part of the field copied 60 times a second.
void Presenter(Field& field) {
    NameThisThread("presenter");
    std::vector<std::uint32_t> screen(field.pixels.size());
    auto next = Clock::now();
    while (!field.stop.load(std::memory_order_relaxed)) {
        // Advances from the last due time rather than from the present, so a late wake-up shortens
        // the next sleep instead of shifting all later ones.
        next += kPresentPeriod;
        std::this_thread::sleep_until(next);
        std::lock_guard lock(field.lock);
        // Taken and reset under the same lock as the copy, so a change made afterwards falls into
        // the next round and none is lost between the two.
        const Rect r = field.changed;
        field.changed = {};
        if (r.Empty())
            continue;
        for (int row = r.top; row < r.bottom; ++row)
            std::copy(&field.pixels[std::size_t(row * kWidth + r.left)],
                      &field.pixels[std::size_t(row * kWidth + r.right)],
                      &screen[std::size_t(row * kWidth + r.left)]);
        // Rounds that found nothing changed have skipped this, so presents counts copies, not
        // wake-ups.
        field.presents.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace

FloorFigures RunFloor(int globes, double seconds) {
    std::vector<std::vector<std::uint32_t>> frames(kFrames);
    for (int f = 0; f < kFrames; ++f)
        frames[std::size_t(f)].assign(kGlobe * kGlobe, 0x204080u + std::uint32_t(f));
    Field field;
    // One list of holds for each drawing thread, its own: the runner's first.
    std::vector<std::vector<double>> holds(std::size_t(std::max(globes, 0)) + 1);
    std::vector<std::thread> threads;
    threads.emplace_back(Presenter, std::ref(field));
    threads.emplace_back(Music, std::ref(field));
    threads.emplace_back(Runner, std::ref(field), std::ref(holds[0]));
    for (int i = 0; i < globes; ++i)
        threads.emplace_back(Globe, std::ref(field), i, std::cref(frames),
                             std::ref(holds[std::size_t(i) + 1]));
    // The runner's early, slower steps would lower the figures, so the timing waits until its
    // delay has come down.
    while (field.runnerDelay.load(std::memory_order_relaxed) > kFastestDelayMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    // The counters have been running since the warm-up, so the figures are differences from these
    // starting values.
    const auto runner0 = field.runnerSteps.load(), globe0 = field.globeSteps.load(),
               presents0 = field.presents.load();
    const double cpu0 = CpuSeconds();
    const auto start = Clock::now();
    field.timing = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    field.timing = false;
    const double cpu = CpuSeconds() - cpu0;
    // The wall time is measured rather than taken from seconds, because the sleep may last longer
    // than asked.
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    FloorFigures figures{cpu / wall, field.runnerSteps.load() - runner0,
                         field.globeSteps.load() - globe0, field.presents.load() - presents0};
    // Each thread sees the flag after its current sleep. All must be joined before field, frames
    // and holds go out of scope, and before the lists are read below.
    field.stop = true;
    for (auto& t : threads)
        t.join();
    figures.runnerHoldMedian = Percentile(holds[0], 0.5);
    figures.runnerHoldP99 = Percentile(holds[0], 0.99);
    std::vector<double> globeHolds;
    // The holds of all globes go into one list, so the percentiles are over all their steps and
    // not averages of each globe's own.
    for (std::size_t i = 1; i < holds.size(); ++i)
        globeHolds.insert(globeHolds.end(), holds[i].begin(), holds[i].end());
    figures.globeHoldMedian = Percentile(globeHolds, 0.5);
    figures.globeHoldP99 = Percentile(globeHolds, 0.99);
    return figures;
}
