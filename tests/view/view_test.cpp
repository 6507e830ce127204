// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The play field view's game control: the Start/Stop toggle, captions, the timer's globe count
// and the arrow keys.

#include "platform/kernel/MainThreadQueue.h"
#include "platform/windows/CFrameWnd.h"
#include "res/Resource.h"
#include "tests/support/GameFixture.h"
#include "tests/support/QtApp.h"
#include "tests/support/WaitUntil.h"
#include "threads/CGDIThread.h"
#include "view/CSkelvorView.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QWidget>

#include <regex>

namespace {

class ViewTest : public GameFixture {};

bool Matches(const CString& text, const char* pattern) {
    return std::regex_match(text.str(), std::regex(pattern));
}

TEST_F(ViewTest, StartAndStopToggleMenuCaptionAndShowPoints) {
    EXPECT_EQ(Caption(), "Skelvor");
    EXPECT_EQ(StartStopText(), "&Start");

    Command(ID_STARTSTOP);
    EXPECT_TRUE(View()->IsRunning());
    EXPECT_EQ(StartStopText(), "&Stop");
    EXPECT_TRUE(Matches(Caption(), "Globes Strat:[0-2][0-9]:[0-5][0-9]:[0-6][0-9]"))
        << Caption().str();

    View()->SendMessage(WM_TIMER, 1, 0);
    EXPECT_TRUE(Matches(Caption(), "Points:[0-9]+")) << Caption().str();

    Command(ID_STARTSTOP);
    EXPECT_FALSE(View()->IsRunning());
    EXPECT_EQ(StartStopText(), "&Start");
    EXPECT_TRUE(Matches(Caption(), "Globes Stop:[0-2][0-9]:[0-5][0-9]:[0-6][0-9]"))
        << Caption().str();

    ASSERT_EQ(m_boxes.size(), 1u);
    const long points = Hook().Points();
    EXPECT_EQ(m_boxes[0].text.str(),
              "ゲームはオシマイ\r\n得点は " + std::to_string(points) + " だよん");
    EXPECT_EQ(m_boxes[0].caption, "Skelvor");
    EXPECT_EQ(m_boxes[0].type, MB_OK);
}

// Handles events until everything queued for the main thread so far, from any thread, has
// been delivered.
void DrainMainThreadQueue() {
    bool drained = false;
    RunOnMainThread([&drained] {
        QMetaObject::invokeMethod(
            qApp, [&drained] { drained = true; }, Qt::QueuedConnection);
    });
    ASSERT_TRUE(WaitUntil([&] { return drained; }));
}

TEST_F(ViewTest, ACollisionEndsItsGameOnceWhileTheMainThreadIsHeldUp) {
    Command(ID_STARTSTOP);
    ASSERT_EQ(Hook().Threads().GetCount(), 1);
    const CGDIThread* runner = Hook().Threads().GetHead();
    Hook().SetDirection(-1, -1); // into the top-left corner
    // Every step beyond the field posts another notice, and none is handled yet: the main
    // thread is held up meanwhile.
    ASSERT_TRUE(WaitUntil([&] { return runner->m_x.load() <= -9; }, Events::Leave));
    ASSERT_TRUE(WaitUntil([&] { return !m_boxes.empty(); }));
    DrainMainThreadQueue();
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_FALSE(View()->IsRunning());
    EXPECT_EQ(StartStopText(), "&Start");
}

TEST_F(ViewTest, AStopPressedAsTheGameEndsByACollisionStartsNothing) {
    Command(ID_STARTSTOP);
    View()->StopAllThreads();
    // The game-over box is a modal window, up while what was queued is delivered.
    SetMessageBoxHook([this](const MessageBoxRequest& request) {
        m_boxes.push_back(request);
        QDialog box;
        box.setModal(true);
        box.show();
        QCoreApplication::sendPostedEvents();
        return IDOK;
    });
    QAction* stop = nullptr;
    for (QAction* action : Frame()->Widget()->findChildren<QAction*>())
        if (action->text() == "&Stop")
            stop = action;
    ASSERT_NE(stop, nullptr);
    View()->PostMessage(WM_COMMAND, ID_STARTSTOP, Hook().Game());
    stop->trigger();
    DrainMainThreadQueue();
    EXPECT_FALSE(View()->IsRunning());
    EXPECT_EQ(StartStopText(), "&Start");
    EXPECT_EQ(m_boxes.size(), 1u);
}

// Collision notices of a game that is over, as the runner posts them, and the menu's command.
struct NoticeCase {
    const char* name;
    bool stopFirst;   // the user stops the game before the notices are handled
    bool startAgain;  // and starts a new one
    int notices;      // collision notices of the first game
    int menuCommands; // menu commands queued after them
    bool wantRunning;
    std::size_t wantBoxes;
};

class CollisionNoticeTest : public GameFixture, public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(CollisionNoticeTest, EndOnlyTheGameTheyCameFrom) {
    const NoticeCase c = GetParam();
    Command(ID_STARTSTOP);
    const LPARAM game = Hook().Game();
    // Stopped threads post nothing more: the notices below are all there are.
    View()->StopAllThreads();
    if (c.stopFirst)
        Command(ID_STARTSTOP);
    if (c.startAgain)
        Command(ID_STARTSTOP);
    for (int i = 0; i < c.notices; ++i)
        View()->PostMessage(WM_COMMAND, ID_STARTSTOP, game);
    for (int i = 0; i < c.menuCommands; ++i)
        Frame()->PostMessage(WM_COMMAND, ID_STARTSTOP, 0);
    DrainMainThreadQueue();
    EXPECT_EQ(View()->IsRunning(), c.wantRunning);
    EXPECT_EQ(StartStopText(), c.wantRunning ? "&Stop" : "&Start");
    EXPECT_EQ(m_boxes.size(), c.wantBoxes);
    if (View()->IsRunning())
        Command(ID_STARTSTOP);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CollisionNoticeTest,
    ::testing::Values(NoticeCase{"ThreeNoticesEndTheGameOnce", false, false, 3, 0, false, 1},
                      NoticeCase{"StopThenNoticeStartsNothing", true, false, 2, 0, false, 1},
                      NoticeCase{"ANoticeOfTheLastGameLeavesTheNewOne", true, true, 2, 0, true, 1},
                      // The menu's command toggles by state: after the notice it starts a game.
                      NoticeCase{"TheMenuCommandTogglesByState", false, false, 1, 1, true, 1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ViewTest, TimerAddsGlobesUpToTheLimitAndAlwaysWritesPoints) {
    Hook().SetMaxGlobes(2);
    Command(ID_STARTSTOP);
    for (int tick = 0; tick < 4; ++tick)
        View()->SendMessage(WM_TIMER, 1, 0);
    EXPECT_EQ(View()->GlobesCreated(), 2);
    // A higher limit lets the game in progress get more.
    Hook().SetMaxGlobes(3);
    View()->SendMessage(WM_TIMER, 1, 0);
    EXPECT_EQ(View()->GlobesCreated(), 3);
    Command(ID_STARTSTOP);
    EXPECT_EQ(View()->GlobesCreated(), 3);
    Command(ID_STARTSTOP);
    EXPECT_EQ(View()->GlobesCreated(), 0);
    Command(ID_STARTSTOP);
}

struct KeyCase {
    int dx, dy;
    UINT key;
    int wantDx, wantDy;
};

class ArrowKeyTest : public GameFixture, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ArrowKeyTest, ChangesTheStoredDirection) {
    const KeyCase c = GetParam();
    Hook().SetDirection(c.dx, c.dy);
    View()->SendMessage(WM_KEYDOWN, c.key, 1);
    EXPECT_EQ(Hook().Direction().first, c.wantDx);
    EXPECT_EQ(Hook().Direction().second, c.wantDy);
}

INSTANTIATE_TEST_SUITE_P(Table, ArrowKeyTest,
                         ::testing::Values(
                             // Moving that way already: go straight along the axis.
                             KeyCase{1, 1, VK_RIGHT, 1, 0}, KeyCase{-1, 1, VK_DOWN, 0, 1},
                             KeyCase{1, -1, VK_UP, 0, -1},
                             // The opposite way: stop along the axis.
                             KeyCase{1, 1, VK_UP, 1, 0}, KeyCase{0, -1, VK_DOWN, 0, 0},
                             KeyCase{1, 1, VK_LEFT, 0, 1},
                             // Standing on the axis: start that way.
                             KeyCase{1, 0, VK_UP, 1, -1}, KeyCase{0, 0, VK_LEFT, -1, 0},
                             // Other keys change nothing.
                             KeyCase{1, 1, 'A', 1, 1}, KeyCase{1, 1, VK_RETURN, 1, 1}));

TEST_F(ViewTest, ArrowKeysFromTheStartDirectionFollowTheExample) {
    Command(ID_STARTSTOP);
    const std::pair<UINT, std::pair<int, int>> steps[] = {
        {VK_RIGHT, {1, 0}}, {VK_UP, {1, -1}}, {VK_UP, {0, -1}}, {VK_DOWN, {0, 0}}};
    for (const auto& [key, want] : steps) {
        View()->SendMessage(WM_KEYDOWN, key, 1);
        EXPECT_EQ(std::make_pair(Hook().Direction().first, Hook().Direction().second), want);
    }
    Command(ID_STARTSTOP);
}

TEST_F(ViewTest, StartResetsDirectionAndPoints) {
    Hook().SetDirection(-1, 0);
    Hook().SetPoints(77);
    Command(ID_STARTSTOP);
    EXPECT_EQ(Hook().Direction().first, 1);
    EXPECT_EQ(Hook().Direction().second, 1);
    Command(ID_STARTSTOP);
}

} // namespace
