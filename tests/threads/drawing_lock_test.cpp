// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The drawing lock, proven on a real game: the runner and several globes on their own threads
// draw on an off-screen surface that notes when each thread touches it, and the trace says when
// each step held the lock. No two threads may hold it at once, and no step may touch the
// surface outside its hold.

#include "platform/drawing/CClientDC.h"
#include "platform/trace/Trace.h"
#include "tests/support/ThreadFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {

using namespace testing_support;

// A surface that passes every operation on to the view's own and notes which thread did it,
// and from when to when. Each operation takes a little while, as a slow display would, so that
// steps drawing at once would show.
class WatchedSurface : public DeviceContext {
public:
    explicit WatchedSurface(HDC inner) : m_inner(inner) {}

    // Any thread: runs operation, noting the calling thread and the time it took.
    template <typename F> auto Noted(F&& operation) const {
        const std::int64_t begin = trace::Now();
        auto result = operation();
        // A slow display: about 50 µs for every operation.
        while (trace::Now() - begin < 50'000) {
        }
        const std::int64_t end = trace::Now();
        std::lock_guard lock(m_mutex);
        m_touches.push_back({trace::CurrentThreadId(), begin, end});
        return result;
    }

    struct Touch {
        long thread;
        std::int64_t begin, end;
    };

    COLORREF GetBkColor() const override { return m_inner->GetBkColor(); }
    COLORREF GetPixel(int x, int y) const override {
        return Noted([&] { return m_inner->GetPixel(x, y); });
    }
    void FillSolidRect(const CRect& rect, COLORREF color) override {
        Noted([&] { return (m_inner->FillSolidRect(rect, color), 0); });
    }
    QImage Read(const QRect& rect) const override {
        return Noted([&] { return m_inner->Read(rect); });
    }
    void Write(int x, int y, const QImage& image, const QRect& from) override {
        Noted([&] { return (m_inner->Write(x, y, image, from), 0); });
    }
    void Flush() override {
        Noted([&] { return (m_inner->Flush(), 0); });
    }

    std::vector<Touch> Touches() const {
        std::lock_guard lock(m_mutex);
        return m_touches;
    }

private:
    HDC m_inner;
    mutable std::mutex m_mutex;
    mutable std::vector<Touch> m_touches;
};

constexpr int kGlobes = 6;
constexpr std::size_t kStepsEach = 40;

struct Hold {
    std::int64_t begin, end;
};

class DrawingLock : public ViewFixture {
protected:
    void TearDown() override {
        ViewFixture::TearDown();
        trace::StopForTesting();
    }
};

TEST_F(DrawingLock, NoTwoStepsHoldItAtOnceAndNoStepDrawsOutsideItsHold) {
    TestView& view = MakeView(400, 300);
    WatchedSurface surface(Surface());
    view.Hook().ClientDC()->Detach();
    view.Hook().ClientDC()->Attach(&surface);
    trace::Start({.eventsPerThread = 1 << 16, .threadsKept = 48});

    // The runner stands still, so it steps every 5 ms once its delay has come down.
    view.Hook().SetDirection(0, 0);
    view.SpawnThread(CSkelvorView::kRunner, 1, 1);
    for (int i = 0; i < kGlobes; ++i)
        view.SpawnThread(CSkelvorView::kGlobe, 0, 0);
    const auto holdsByThread = [] {
        std::map<long, std::vector<Hold>> holds;
        for (const auto& t : trace::Take().threads)
            for (const auto& e : t.events)
                if (e.site->role == trace::Role::LockHold)
                    holds[t.threadId].push_back({e.start, e.start + e.duration});
        return holds;
    };
    EXPECT_TRUE(WaitUntil([&] {
        const auto holds = holdsByThread();
        return holds.size() == 1 + kGlobes &&
               std::all_of(holds.begin(), holds.end(),
                           [](const auto& h) { return h.second.size() >= kStepsEach; });
    }));
    view.StopAllThreads();

    const auto holds = holdsByThread();
    std::vector<std::pair<Hold, long>> all;
    for (const auto& [thread, spans] : holds)
        for (const Hold& h : spans)
            all.push_back({h, thread});
    std::sort(all.begin(), all.end(),
              [](const auto& a, const auto& b) { return a.first.begin < b.first.begin; });
    for (std::size_t i = 1; i < all.size(); ++i)
        ASSERT_LE(all[i - 1].first.end, all[i].first.begin)
            << "threads " << all[i - 1].second << " and " << all[i].second
            << " held the drawing lock at once";

    const auto touches = surface.Touches();
    ASSERT_FALSE(touches.empty());
    for (const auto& touch : touches) {
        const auto own = holds.find(touch.thread);
        const bool inside = own != holds.end() &&
                            std::any_of(own->second.begin(), own->second.end(), [&](const Hold& h) {
                                return h.begin <= touch.begin && touch.end <= h.end;
                            });
        ASSERT_TRUE(inside) << "thread " << touch.thread
                            << " touched the surface outside its hold of the drawing lock";
    }
}

} // namespace
