// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The runner's step: points, speed, moving and what counts as a collision. The steps run on
// the test's thread against a real view's surface; the threaded case runs the real thread.

#include "tests/support/ThreadFixture.h"

#include "platform/drawing/CDC.h"
#include "platform/sound/Beep.h"
#include "threads/CAnimThread.h"
#include "threads/CRunnerThread.h"

using namespace testing_support;

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlue = 0xFF0000;

class RunnerStep : public ViewFixture {
protected:
    // A runner at (x, y) whose steps run here; it never becomes a system thread.
    CRunnerThread& Runner(int x, int y, int dx, int dy) {
        m_view->Hook().SetDirection(dx, dy);
        m_runner = std::make_unique<CRunnerThread>(m_view, Surface(), x, y);
        m_runner->m_dc.Attach(Surface());
        return *m_runner;
    }
    // The Start/Stop commands the steps posted so far.
    int PostedStartStops() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return m_view->m_startStops;
    }
    void TearDown() override {
        if (m_runner)
            m_runner->m_dc.Detach();
        m_runner.reset();
        ViewFixture::TearDown();
    }
    std::unique_ptr<CRunnerThread> m_runner;
};

struct DirectionCase {
    int dx;
    int dy;
    LONG points;
};

class RunnerDirection : public RunnerStep, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(RunnerDirection, MovesTwoPixelsAndEarnsPointsByDirection) {
    const DirectionCase c = GetParam();
    MakeView(100, 100);
    CRunnerThread& runner = Runner(50, 50, c.dx, c.dy);
    runner.Step();
    EXPECT_EQ(m_view->Hook().Points(), c.points);
    EXPECT_EQ(runner.m_x.load(), 50 + 2 * c.dx);
    EXPECT_EQ(runner.m_y.load(), 50 + 2 * c.dy);
    // The dot is painted at the new place, the old one erased (unless it stands).
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(Pixel(runner.m_x + x, runner.m_y + y), kBlue);
    if (c.dx || c.dy) {
        EXPECT_EQ(Pixel(50, 50), kWhite);
        EXPECT_EQ(Pixel(51, 51), kWhite);
    }
    // Nothing was hit: a standing runner reads its own square only after erasing it.
    EXPECT_EQ(PostedStartStops(), 0);
}

INSTANTIATE_TEST_SUITE_P(Directions, RunnerDirection,
                         ::testing::Values(DirectionCase{1, 1, 2}, DirectionCase{-1, 1, 2},
                                           DirectionCase{1, -1, 2}, DirectionCase{-1, -1, 2},
                                           DirectionCase{1, 0, 1}, DirectionCase{0, -1, 1},
                                           DirectionCase{-1, 0, 1}, DirectionCase{0, 1, 1},
                                           DirectionCase{0, 0, 0}));

TEST_F(RunnerStep, DelayFallsByOneAtEveryMultipleOfFive) {
    MakeView(400, 100);
    CRunnerThread& runner = Runner(1, 50, 1, 0);
    runner.m_nDelay = 20;
    std::vector<int> delays;
    for (int i = 0; i < 11; ++i) {
        runner.Step();
        delays.push_back(runner.m_nDelay);
    }
    // Points 1..11: the delay drops after the steps that reach 5 and 10.
    EXPECT_EQ(delays, (std::vector<int>{20, 20, 20, 20, 19, 19, 19, 19, 19, 18, 18}));
}

TEST_F(RunnerStep, StandingOnAMultipleOfFiveSpeedsUpEveryStepDownToFive) {
    MakeView(100, 100);
    CRunnerThread& runner = Runner(10, 10, 0, 0);
    runner.m_nDelay = 8;
    m_view->Hook().SetPoints(35);
    std::vector<int> delays;
    for (int i = 0; i < 5; ++i) {
        runner.Step();
        delays.push_back(runner.m_nDelay);
    }
    EXPECT_EQ(delays, (std::vector<int>{7, 6, 5, 5, 5}));
    EXPECT_EQ(m_view->Hook().Points(), 35);
    EXPECT_EQ(PostedStartStops(), 0);
}

TEST_F(RunnerStep, LandingOnAColouredPixelPostsStartStopAndBeeps) {
    MakeView(100, 100);
    CRunnerThread& runner = Runner(1, 1, 1, 1);
    runner.m_nDelay = 1;
    Surface()->FillSolidRect(CRect(3, 3, 4, 4), RGB(200, 0, 0));
    const auto beeps = MessageBeepCount();
    runner.Step();
    EXPECT_EQ(PostedStartStops(), 1);
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
    // The dot covers the pixel it hit.
    EXPECT_EQ(Pixel(3, 3), kBlue);
}

TEST_F(RunnerStep, OnlyTheTopLeftPixelOfTheNewSquareCounts) {
    MakeView(100, 100);
    CRunnerThread& runner = Runner(1, 1, 1, 1);
    runner.m_nDelay = 1;
    Surface()->FillSolidRect(CRect(4, 4, 5, 5), RGB(200, 0, 0));
    runner.Step();
    EXPECT_EQ(PostedStartStops(), 0);
}

struct EdgeCase {
    int x;
    int y;
    int dx;
    int dy;
};

class RunnerEdge : public RunnerStep, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(RunnerEdge, LeavingTheFieldIsACollision) {
    const EdgeCase c = GetParam();
    MakeView(60, 40);
    CRunnerThread& runner = Runner(c.x, c.y, c.dx, c.dy);
    runner.m_nDelay = 1;
    runner.Step();
    EXPECT_EQ(Surface()->GetPixel(runner.m_x, runner.m_y), CLR_INVALID);
    EXPECT_EQ(PostedStartStops(), 1);
}

INSTANTIATE_TEST_SUITE_P(Edges, RunnerEdge,
                         ::testing::Values(EdgeCase{58, 10, 1, 0}, EdgeCase{0, 10, -1, 0},
                                           EdgeCase{10, 0, 0, -1}, EdgeCase{10, 38, 0, 1},
                                           EdgeCase{58, 38, 1, 1}));

TEST_F(RunnerStep, WhiteGlobePixelsAreFreeSpaceAndTheOthersAreObstacles) {
    MakeView(200, 200);
    // A globe frame copied at (100, 100): its white corner, white cloud at (125, 125) and the
    // land pixel at (115, 125).
    CBitmap frame;
    ASSERT_TRUE(frame.LoadBitmap(IDB_GLOBE_FIRST));
    CDC memory;
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    ASSERT_NE(memory.SelectObject(&frame), nullptr);
    CDC screen;
    screen.Attach(Surface());
    ASSERT_TRUE(screen.BitBlt(100, 100, 50, 50, &memory, 0, 0, SRCCOPY));
    screen.Detach();
    ASSERT_EQ(Pixel(125, 125), kWhite);
    ASSERT_EQ(Pixel(115, 125), kLand);

    struct Landing {
        int x;
        int y;
        int posted;
    };
    for (const Landing l :
         {Landing{101, 101, 0}, Landing{125, 125, 0}, Landing{115, 125, 1}, Landing{120, 120, 1}}) {
        SCOPED_TRACE(::testing::Message() << l.x << "," << l.y);
        m_view->m_startStops = 0;
        CRunnerThread& runner = Runner(l.x - 2, l.y, 1, 0);
        runner.m_nDelay = 1;
        runner.Step();
        EXPECT_EQ(PostedStartStops(), l.posted);
        m_runner->m_dc.Detach();
    }
}

TEST_F(ViewFixture, ACollidedRunnerPostsStartStopOnEveryStepUntilStopped) {
    BoxRecorder boxes;
    TestView& view = MakeView(40, 40);
    view.Hook().SetDirection(1, 0);
    // Two steps to the right edge; from then on every step lands outside.
    view.SpawnThread(CSkelvorView::kRunner, 34, 10);
    ASSERT_TRUE(WaitUntil([&] { return view.m_startStops >= 3; }));
    view.StopAllThreads();
    const int posted = view.m_startStops;
    const LONG points = view.Hook().Points();
    EXPECT_TRUE(view.Hook().Threads().IsEmpty());
    // Stopped: no more commands, no more points.
    QCoreApplication::processEvents();
    EXPECT_LE(view.m_startStops, posted + 1);
    EXPECT_EQ(view.Hook().Points(), points);
    EXPECT_TRUE(boxes.Texts().empty());
}

} // namespace
