// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The globe: where it is placed, what a step copies onto the field, and what a missing frame
// does. Placement runs on the test's thread with a seeded generator.

#include "tests/support/ThreadFixture.h"

#include "platform/kernel/CRuntime.h"
#include "threads/CAnimThread.h"
#include "threads/CRunnerThread.h"

#include <cmath>
#include <cstdlib>

using namespace testing_support;

namespace {

struct Point {
    int x;
    int y;
};

// The candidates that placement draws after srand(seed) on a client of cx × cy.
std::vector<Point> Candidates(unsigned seed, int cx, int cy, int n) {
    crt::srand(seed);
    std::vector<Point> points;
    for (int i = 0; i < n; ++i) {
        const int x = int(crt::rand() * (cx - 40.0) * (1 / 32767.0));
        const int y = int(crt::rand() * (cy - 40.0) * (1 / 32767.0));
        points.push_back({x, y});
    }
    return points;
}

class Placement : public ViewFixture {
protected:
    // Threads that stand in the roster at fixed places; never started.
    void AddToRoster(const std::vector<Point>& places) {
        for (const Point p : places) {
            auto* t = new CRunnerThread(m_view, Surface(), p.x, p.y);
            m_roster.push_back(t);
            m_view->Hook().AddThread(t);
        }
    }
    Point Place(unsigned seed) {
        crt::srand(seed);
        CAnimThread globe(m_view, Surface(), 999, 999);
        return {globe.m_x.load(), globe.m_y.load()};
    }
    void TearDown() override {
        if (m_view)
            m_view->Hook().ForgetThreads();
        for (CGDIThread* t : m_roster)
            delete t;
        ViewFixture::TearDown();
    }
    std::vector<CGDIThread*> m_roster;
};

bool Far(Point a, Point b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) >= 3000;
}

TEST_F(Placement, TakesTheFirstCandidateFarFromEveryThreadInTheRoster) {
    MakeView(400, 300);
    const std::vector<Point> roster{{1, 1}, {150, 100}, {300, 200}, {60, 220}};
    AddToRoster(roster);
    for (unsigned seed : {1u, 7u, 42u, 1234u, 99999u}) {
        SCOPED_TRACE(seed);
        const std::vector<Point> candidates = Candidates(seed, 400, 300, 50);
        Point expected = candidates.back();
        for (const Point c : candidates) {
            bool far = true;
            for (const Point r : roster)
                far = far && Far(c, r);
            if (far) {
                expected = c;
                break;
            }
        }
        const Point placed = Place(seed);
        EXPECT_EQ(placed.x, expected.x);
        EXPECT_EQ(placed.y, expected.y);
        for (const Point r : roster)
            EXPECT_TRUE(Far(placed, r)) << r.x << "," << r.y;
        // Within 0 … client − 40 on both axes.
        EXPECT_GE(placed.x, 0);
        EXPECT_LE(placed.x, 360);
        EXPECT_GE(placed.y, 0);
        EXPECT_LE(placed.y, 260);
    }
}

TEST_F(Placement, DistanceIsMeasuredFromTheCorners) {
    MakeView(400, 300);
    m_view->Hook().ForgetThreads();
    CAnimThread probe(m_view, Surface(), 0, 0);
    AddToRoster({{100, 100}});
    // 54² + 5² = 2941 < 3000, 55² = 3025.
    EXPECT_FALSE(probe.IsFarFromOthers(154, 105));
    EXPECT_TRUE(probe.IsFarFromOthers(155, 100));
    EXPECT_TRUE(probe.IsFarFromOthers(45, 100));
    EXPECT_FALSE(probe.IsFarFromOthers(46, 100));
}

TEST_F(Placement, GivesUpAfterFiftyTriesAndTakesTheLastCandidate) {
    MakeView(90, 90);
    // Every candidate lies within 0 … 50 and so within 54 pixels of (25, 25).
    AddToRoster({{25, 25}});
    const std::vector<Point> candidates = Candidates(5, 90, 90, 51);
    const Point placed = Place(5);
    EXPECT_EQ(placed.x, candidates[49].x);
    EXPECT_EQ(placed.y, candidates[49].y);
    // Exactly 50 candidates, two numbers each, were drawn.
    const int next = crt::rand();
    crt::srand(5);
    for (int i = 0; i < 100; ++i)
        crt::rand();
    EXPECT_EQ(next, crt::rand());
}

TEST_F(Placement, ANarrowClientPutsTheGlobeAtOrBeyondTheLeftEdge) {
    MakeView(30, 300);
    for (unsigned seed : {3u, 11u, 2024u}) {
        const Point placed = Place(seed);
        const Point expected = Candidates(seed, 30, 300, 1).front();
        EXPECT_EQ(placed.x, expected.x);
        EXPECT_LE(placed.x, 0);
        EXPECT_GE(placed.x, -10);
    }
}

class GlobeThread : public ViewFixture {};

TEST_F(GlobeThread, DrawsItsFramesInOrderWithTheirWhitePixels) {
    BoxRecorder boxes;
    TestView& view = MakeView(200, 200);
    // Something under the globe's square is painted over, white included.
    view.Surface()->FillSolidRect(CRect(0, 0, 200, 200), RGB(1, 2, 3));
    view.SpawnThread(CSkelvorView::kGlobe, 0, 0);
    ASSERT_EQ(view.Hook().Threads().GetCount(), 1);
    const CGDIThread* globe = view.Hook().Threads().GetHead();
    const int x = globe->m_x;
    const int y = globe->m_y;
    std::set<COLORREF> seen;
    ASSERT_TRUE(WaitUntil([&] {
        for (int i = 0; i < kGlobeFrames; ++i)
            if (Pixel(x + 25, y + 10) == FrameColor(i))
                seen.insert(FrameColor(i));
        return seen.size() >= 3;
    }));
    EXPECT_EQ(Pixel(x, y), 0xFFFFFFu);
    EXPECT_EQ(Pixel(x + 25, y + 25), 0xFFFFFFu);
    EXPECT_EQ(Pixel(x + 15, y + 25), kLand);
    view.StopAllThreads();
    EXPECT_TRUE(boxes.Texts().empty());
    // Nothing but its own square was drawn on, whatever a step does besides.
    for (int py = 0; py < 200; ++py)
        for (int px = 0; px < 200; ++px)
            if (px < x || px >= x + 50 || py < y || py >= y + 50) {
                ASSERT_EQ(Pixel(px, py), RGB(1, 2, 3)) << px << "," << py;
            }
}

TEST_F(GlobeThread, AMissingFrameIsReportedOnceAtStartAndEachTimeItIsDue) {
    AfxSetResourceHandle(&GlobeModule({3, 7}));
    BoxRecorder boxes;
    TestView& view = MakeView(200, 200);
    view.SpawnThread(CSkelvorView::kGlobe, 0, 0);
    // Two rounds of the 18 frames: frame 3 is due twice, and the thread runs on.
    ASSERT_TRUE(WaitUntil([&] { return boxes.Count("SelectObject() Error:3") >= 2; }));
    view.StopAllThreads();
    EXPECT_EQ(boxes.Count("LoadBitmap() Error:3"), 1);
    EXPECT_EQ(boxes.Count("LoadBitmap() Error:7"), 1);
    EXPECT_GE(boxes.Count("SelectObject() Error:7"), 1);
    const std::vector<std::string> texts = boxes.Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "LoadBitmap() Error:3");
    EXPECT_EQ(texts[1], "LoadBitmap() Error:7");
    for (const std::string& t : texts)
        EXPECT_TRUE(t == "LoadBitmap() Error:3" || t == "LoadBitmap() Error:7" ||
                    t == "SelectObject() Error:3" || t == "SelectObject() Error:7")
            << t;
}

TEST_F(GlobeThread, NoPicturesAtAllGivesEighteenLoadBoxesAndAFieldLeftAlone) {
    AfxSetResourceHandle(nullptr);
    BoxRecorder boxes;
    TestView& view = MakeView(120, 120);
    view.SpawnThread(CSkelvorView::kGlobe, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return boxes.Count("SelectObject() Error:0") >= 1; }));
    view.StopAllThreads();
    for (int i = 0; i < kGlobeFrames; ++i)
        EXPECT_EQ(boxes.Count("LoadBitmap() Error:" + std::to_string(i)), 1) << i;
    // A frame that could not be selected copies nothing.
    for (int y = 0; y < 120; y += 3)
        for (int x = 0; x < 120; x += 3)
            ASSERT_EQ(Pixel(x, y), 0xFFFFFFu) << x << "," << y;
}

} // namespace
