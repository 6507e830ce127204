// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The view's thread roster: each kind of thread at its priority, the stop handshake and its
// order, and a stop while a drawing thread waits for the answer to its message box (the levels'
// outcomes in every set-up are priority/priority_setup_test's).

#include "tests/support/ProbeThread.h"
#include "tests/support/Scheduling.h"
#include "tests/support/ThreadFixture.h"

#include "platform/kernel/CWinThread.h"
#include "platform/kernel/PriorityLevel.h"
#include "platform/trace/Trace.h"
#include "threads/CAnimThread.h"
#include "threads/CRunnerThread.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <sched.h>

using namespace testing_support;

namespace {

int BaseNice() {
    return NiceOf(trace::CurrentThreadId());
}

// The nice value the level gives a thread of a process at base.
int ExpectedNice(int priority, int base) {
    return std::clamp(base + PriorityLevel::Of(priority)->niceOffset, -20, 19);
}

TEST(PriorityLevels, AValueThatIsNoLevelIsRefused) {
    ProbeThread thread;
    ASSERT_TRUE(thread.CreateThread(CREATE_SUSPENDED));
    EXPECT_FALSE(thread.SetThreadPriority(3));
    EXPECT_FALSE(thread.SetThreadPriority(-3));
    thread.ResumeThread();
    WaitForSingleObject(thread.m_hThread, INFINITE);
    EXPECT_EQ(thread.m_seen.nice, BaseNice());
    // Once the thread has ended there is nothing left to change.
    EXPECT_FALSE(thread.SetThreadPriority(THREAD_PRIORITY_LOWEST));
}

// A drawing thread for the roster's tests: counts its steps and notes when it ends.
class RecordingThread : public CGDIThread {
public:
    RecordingThread(PlayField* view, int id) : CGDIThread(view, nullptr), m_id(id) {}
    ~RecordingThread() override { s_deleted.fetch_add(1); }

    void Step() override {
        m_steps.fetch_add(1);
        Sleep(1);
    }
    void Delete() override {
        {
            std::lock_guard lock(s_mutex);
            s_ended.push_back(m_id);
        }
        CGDIThread::Delete();
    }

    const int m_id;
    std::atomic<int> m_steps{0};

    static std::mutex s_mutex;
    static std::vector<int> s_ended;
    static std::atomic<int> s_deleted;
};

std::mutex RecordingThread::s_mutex;
std::vector<int> RecordingThread::s_ended;
std::atomic<int> RecordingThread::s_deleted{0};

class Roster : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        std::lock_guard lock(RecordingThread::s_mutex);
        RecordingThread::s_ended.clear();
        RecordingThread::s_deleted = 0;
    }
    // Starts a thread into the view's roster as SpawnThread does.
    static void Start(TestView& view, CGDIThread* thread, int priority) {
        ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
        view.Hook().AddThread(thread);
        thread->SetThreadPriority(priority);
        thread->ResumeThread();
    }
};

TEST_F(Roster, SpawnThreadGivesEachKindItsPriorityBeforeItRuns) {
    BoxRecorder boxes;
    TestView& view = MakeView(300, 300);
    view.Hook().SetRunnerPriority(THREAD_PRIORITY_LOWEST);
    view.Hook().SetGlobePriority(THREAD_PRIORITY_IDLE);
    view.Hook().SetDirection(0, 0);
    view.SpawnThread(CSkelvorView::kRunner, 100, 100);
    view.SpawnThread(CSkelvorView::kGlobe, 0, 0);
    view.SpawnThread(CSkelvorView::ThreadKind(7), 200, 200); // any kind but a globe is a runner
    ASSERT_EQ(view.Hook().Threads().GetCount(), 3);
    POSITION pos = view.Hook().Threads().GetHeadPosition();
    const CGDIThread* runner = view.Hook().Threads().GetNext(pos);
    const CGDIThread* globe = view.Hook().Threads().GetNext(pos);
    const CGDIThread* other = view.Hook().Threads().GetNext(pos);
    EXPECT_TRUE(runner->IsKindOf(RuntimeClassOf<CRunnerThread>()));
    EXPECT_TRUE(globe->IsKindOf(RuntimeClassOf<CAnimThread>()));
    EXPECT_TRUE(other->IsKindOf(RuntimeClassOf<CRunnerThread>()));
    EXPECT_STREQ(globe->GetRuntimeClass()->m_lpszClassName, "CAnimThread");
    EXPECT_EQ(NiceOf(runner->ThreadId()), ExpectedNice(THREAD_PRIORITY_LOWEST, BaseNice()));
    EXPECT_EQ(sched_getscheduler(pid_t(globe->ThreadId())), MayRaise() ? SCHED_IDLE : SCHED_OTHER);
    view.StopAllThreads();
    EXPECT_TRUE(view.Hook().Threads().IsEmpty());
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(Roster, StopsOneByOneInCreationOrderAndDeletesEveryObject) {
    TestView& view = MakeView(100, 100);
    view.StopAllThreads(); // an empty roster returns at once
    for (int id = 0; id < 5; ++id)
        Start(view, new RecordingThread(&view, id), THREAD_PRIORITY_NORMAL);
    view.StopAllThreads();
    EXPECT_TRUE(view.Hook().Threads().IsEmpty());
    EXPECT_EQ(RecordingThread::s_deleted.load(), 5);
    std::lock_guard lock(RecordingThread::s_mutex);
    EXPECT_EQ(RecordingThread::s_ended, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(Roster, AStopRequestedBeforeTheLoopStartsGivesNoStep) {
    TestView& view = MakeView(100, 100);
    auto* thread = new RecordingThread(&view, 0);
    ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
    view.Hook().AddThread(thread);
    SetEvent(thread->m_hKillEvent);
    thread->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(thread->m_hDeadEvent, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(thread->m_steps.load(), 0);
    view.StopAllThreads();
    EXPECT_EQ(RecordingThread::s_deleted.load(), 1);
}

// A drawing thread whose first step sleeps two minutes, as a step sleeps its delay.
class SleepingThread : public CGDIThread {
public:
    SleepingThread(PlayField* view, int id) : CGDIThread(view, nullptr), m_id(id) {}
    // The first step sleeps; any later one (there is none unless the stop waited the sleep
    // out) returns at once, so that a broken stop fails in minutes, not hours.
    void Step() override {
        if (m_started.fetch_add(1) > 0) {
            Sleep(1);
            return;
        }
        SleepUnlessStopped(120000);
        m_finished.fetch_add(1);
    }
    void Delete() override {
        {
            // Only a thread that finished its step counts as ended.
            std::lock_guard lock(RecordingThread::s_mutex);
            RecordingThread::s_ended.push_back(m_finished.load() == 1 ? m_id : -1);
        }
        CGDIThread::Delete();
    }
    const int m_id;
    std::atomic<int> m_started{0};
    std::atomic<int> m_finished{0};
};

// A stop cuts the sleep of the step in progress short; each thread still finishes that step,
// and they end in creation order. A stop that waited out the sleeps would take minutes.
TEST_F(Roster, AStopEndsTheSleepOfTheStepInProgress) {
    TestView& view = MakeView(100, 100);
    std::vector<SleepingThread*> threads;
    for (int id = 0; id < 3; ++id) {
        threads.push_back(new SleepingThread(&view, id));
        Start(view, threads.back(), THREAD_PRIORITY_NORMAL);
    }
    ASSERT_TRUE(WaitUntil([&] {
        return std::all_of(threads.begin(), threads.end(),
                           [](const SleepingThread* t) { return t->m_started.load() >= 1; });
    }));
    for (const SleepingThread* thread : threads)
        EXPECT_EQ(thread->m_finished.load(), 0);
    const auto start = std::chrono::steady_clock::now();
    view.StopAllThreads();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    std::lock_guard lock(RecordingThread::s_mutex);
    EXPECT_EQ(RecordingThread::s_ended, (std::vector<int>{0, 1, 2}));
}

// A real box, asked for by a globe whose first frame is missing, comes up while the main thread
// waits in the stop for that globe. It can be answered, the stop completes, and the view's own
// messages that arrive meanwhile (a timer tick, a posted Start/Stop) wait until the stop is over.
TEST_F(Roster, ABoxOpenInAWorkerWhileTheMainThreadStopsIsAnsweredAndTheStopCompletes) {
    AfxSetResourceHandle(&GlobeModule({0}));
    TestView& view = MakeView(200, 200);
    view.SpawnThread(CSkelvorView::kGlobe, 0, 0);
    view.SetTimer(1, 5, nullptr);

    int boxes = 0;
    bool posted = false;
    int ticksWhileOpen = -1;
    int commandsWhileOpen = -1;
    QString text;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (!posted) {
            // Left open for one more round of this timer, long enough for a tick.
            view.PostMessage(WM_COMMAND, ID_STARTSTOP, 0);
            posted = true;
            return;
        }
        text = box->text();
        ticksWhileOpen = view.m_ticks;
        commandsWhileOpen = view.m_startStops;
        ++boxes;
        posted = false;
        box->button(QMessageBox::Ok)->click();
    });
    closer.start();

    view.StopAllThreads();
    closer.stop();
    EXPECT_TRUE(view.Hook().Threads().IsEmpty());
    EXPECT_GE(boxes, 1);
    EXPECT_EQ(text, QStringLiteral("LoadBitmap() Error:0"));
    EXPECT_EQ(ticksWhileOpen, 0);
    EXPECT_EQ(commandsWhileOpen, 0);
    // Delivered once the wait is over.
    EXPECT_TRUE(WaitUntil([&] { return view.m_startStops == 1 && view.m_ticks >= 1; }));
    view.KillTimer(1);
}

// The same with a box that a globe asks for while the main thread ends a real game: the
// collision's Start/Stop ends it, every thread is stopped, and the game-over box follows.
TEST_F(Roster, AGameEndsCleanlyWhileAGlobeReportsErrors) {
    AfxSetResourceHandle(&GlobeModule({2, 9}));
    BoxRecorder boxes;
    TestView& view = MakeView(120, 120);
    view.m_counting = false;
    view.SendMessage(WM_COMMAND, ID_STARTSTOP, 0);
    ASSERT_TRUE(view.IsRunning());
    // A globe now, without waiting for the five-second tick.
    view.SpawnThread(CSkelvorView::kGlobe, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return boxes.Count("SelectObject() Error:2") >= 1; }));
    view.Hook().SetDirection(1, 0);
    ASSERT_TRUE(WaitUntil([&] { return !view.IsRunning(); }));
    EXPECT_TRUE(view.Hook().Threads().IsEmpty());
    const std::vector<std::string> texts = boxes.Texts();
    ASSERT_FALSE(texts.empty());
    // The game-over box comes after every thread has ended, and it is the last one.
    EXPECT_EQ(texts.back().rfind("\xe3\x82\xb2", 0), 0u) << texts.back();
    EXPECT_NE(texts.back().find(std::to_string(view.Hook().Points())), std::string::npos);
}

} // namespace
