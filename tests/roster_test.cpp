// The view's thread roster: priorities in force before a thread runs, the stop handshake and
// its order, and a stop while a drawing thread waits for the answer to its message box.

#include "tests/support/ThreadFixture.h"

#include "platform/kernel/CWinThread.h"
#include "threads/CAnimThread.h"
#include "threads/CRunnerThread.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;

namespace {

long Tid() {
    return long(syscall(SYS_gettid));
}

int NiceOf(long tid) {
    errno = 0;
    return getpriority(PRIO_PROCESS, id_t(tid));
}

int BaseNice() {
    return NiceOf(Tid());
}

// Whether this process may raise a thread above its own nice value.
bool MayRaise() {
    bool allowed = false;
    std::thread probe([&] {
        const int nice = BaseNice();
        allowed = nice > -20 && setpriority(PRIO_PROCESS, id_t(Tid()), nice - 1) == 0;
    });
    probe.join();
    return allowed;
}

int Clamp(int nice) {
    return std::clamp(nice, -20, 19);
}

// The nice value a level gives, relative to the process's.
int ExpectedNice(int priority, int base) {
    switch (priority) {
    case THREAD_PRIORITY_TIME_CRITICAL:
        return Clamp(base - 15);
    case THREAD_PRIORITY_HIGHEST:
        return Clamp(base - 10);
    case THREAD_PRIORITY_ABOVE_NORMAL:
        return Clamp(base - 5);
    case THREAD_PRIORITY_BELOW_NORMAL:
        return Clamp(base + 5);
    case THREAD_PRIORITY_LOWEST:
        return Clamp(base + 10);
    default:
        return base;
    }
}

// Records the scheduling it runs with, as its first instruction.
class ProbeThread : public CWinThread {
public:
    ProbeThread() { m_bAutoDelete = FALSE; }
    BOOL InitInstance() override {
        m_nice = BaseNice();
        m_policy = sched_getscheduler(0);
        return FALSE;
    }
    std::atomic<int> m_nice{-100};
    std::atomic<int> m_policy{-1};
};

class Priority : public ::testing::TestWithParam<int> {};

TEST_P(Priority, IsInForceBeforeTheThreadRunsItsFirstInstruction) {
    const int level = GetParam();
    const int base = BaseNice();
    const bool raise = ExpectedNice(level, base) < base;
    ProbeThread thread;
    ASSERT_TRUE(thread.CreateThread(CREATE_SUSPENDED));
    const BOOL set = thread.SetThreadPriority(level);
    thread.ResumeThread();
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, INFINITE), WAIT_OBJECT_0);
    if (raise && !MayRaise()) {
        EXPECT_FALSE(set);
        EXPECT_EQ(thread.m_nice.load(), base);
        EXPECT_EQ(thread.GetThreadPriority(), THREAD_PRIORITY_NORMAL);
        return;
    }
    EXPECT_TRUE(set);
    EXPECT_EQ(thread.GetThreadPriority(), level);
    if (level == THREAD_PRIORITY_IDLE && !MayRaise()) {
        // The idle class could not be left again (priority_setup_test has every set-up).
        EXPECT_EQ(thread.m_policy.load(), SCHED_OTHER);
        EXPECT_EQ(thread.m_nice.load(), 19);
    } else if (level == THREAD_PRIORITY_IDLE) {
        EXPECT_EQ(thread.m_policy.load(), SCHED_IDLE);
    } else {
        EXPECT_EQ(thread.m_policy.load(), SCHED_OTHER);
        EXPECT_EQ(thread.m_nice.load(), ExpectedNice(level, base));
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, Priority,
                         ::testing::Values(THREAD_PRIORITY_TIME_CRITICAL, THREAD_PRIORITY_HIGHEST,
                                           THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_NORMAL,
                                           THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_LOWEST,
                                           THREAD_PRIORITY_IDLE));

TEST(PriorityLevels, AValueThatIsNoLevelIsRefused) {
    ProbeThread thread;
    ASSERT_TRUE(thread.CreateThread(CREATE_SUSPENDED));
    EXPECT_FALSE(thread.SetThreadPriority(3));
    EXPECT_FALSE(thread.SetThreadPriority(-3));
    thread.ResumeThread();
    WaitForSingleObject(thread.m_hThread, INFINITE);
    EXPECT_EQ(thread.m_nice.load(), BaseNice());
    // Once the thread has ended there is nothing left to change.
    EXPECT_FALSE(thread.SetThreadPriority(THREAD_PRIORITY_LOWEST));
}

// A drawing thread for the roster's tests: counts its steps and notes when it ends.
class RecordingThread : public CGDIThread {
public:
    RecordingThread(PlayField* view, int id, bool holdLastStep = false)
        : CGDIThread(view, nullptr), m_id(id), m_holdLastStep(holdLastStep) {}
    ~RecordingThread() override { s_deleted.fetch_add(1); }

    void Step() override {
        m_steps.fetch_add(1);
        if (!m_holdLastStep) {
            Sleep(1);
            return;
        }
        // Stays in this step until the stop request, then watches for the raise to above
        // normal that comes before the view waits.
        WaitForSingleObject(m_hKillEvent, INFINITE);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            m_lastNice = BaseNice();
            m_lastPolicy = sched_getscheduler(0);
        } while ((m_lastPolicy != SCHED_OTHER || m_lastNice != m_wantNice) &&
                 std::chrono::steady_clock::now() < end);
    }
    void Delete() override {
        {
            std::lock_guard lock(s_mutex);
            s_ended.push_back(m_id);
        }
        s_lastNice = m_lastNice.load();
        s_lastPolicy = m_lastPolicy.load();
        CGDIThread::Delete();
    }

    const int m_id;
    const bool m_holdLastStep;
    int m_wantNice = 0;
    std::atomic<int> m_steps{0};
    std::atomic<int> m_lastNice{-100};
    std::atomic<int> m_lastPolicy{-1};

    static std::mutex s_mutex;
    static std::vector<int> s_ended;
    static std::atomic<int> s_deleted;
    static std::atomic<int> s_lastNice;
    static std::atomic<int> s_lastPolicy;
};

std::mutex RecordingThread::s_mutex;
std::vector<int> RecordingThread::s_ended;
std::atomic<int> RecordingThread::s_deleted{0};
std::atomic<int> RecordingThread::s_lastNice{-100};
std::atomic<int> RecordingThread::s_lastPolicy{-1};

class Roster : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        std::lock_guard lock(RecordingThread::s_mutex);
        RecordingThread::s_ended.clear();
        RecordingThread::s_deleted = 0;
    }
    // Starts a thread into the view's roster as SpawnThread does.
    static void Start(CSkelvorView& view, CGDIThread* thread, int priority) {
        ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
        view.m_threads.AddTail(thread);
        thread->SetThreadPriority(priority);
        thread->ResumeThread();
    }
};

TEST_F(Roster, SpawnThreadGivesEachKindItsPriorityBeforeItRuns) {
    BoxRecorder boxes;
    TestView& view = MakeView(300, 300);
    view.m_nRunnerPriority = THREAD_PRIORITY_LOWEST;
    view.m_nGlobePriority = THREAD_PRIORITY_IDLE;
    view.m_dx = 0;
    view.m_dy = 0;
    view.SpawnThread(CSkelvorView::kRunner, 100, 100);
    view.SpawnThread(CSkelvorView::kGlobe, 0, 0);
    view.SpawnThread(CSkelvorView::ThreadKind(7), 200, 200); // any kind but a globe is a runner
    ASSERT_EQ(view.m_threads.GetCount(), 3);
    POSITION pos = view.m_threads.GetHeadPosition();
    const CGDIThread* runner = view.m_threads.GetNext(pos);
    const CGDIThread* globe = view.m_threads.GetNext(pos);
    const CGDIThread* other = view.m_threads.GetNext(pos);
    EXPECT_TRUE(runner->IsKindOf(RuntimeClassOf<CRunnerThread>()));
    EXPECT_TRUE(globe->IsKindOf(RuntimeClassOf<CAnimThread>()));
    EXPECT_TRUE(other->IsKindOf(RuntimeClassOf<CRunnerThread>()));
    EXPECT_STREQ(globe->GetRuntimeClass()->m_lpszClassName, "CAnimThread");
    EXPECT_EQ(NiceOf(runner->ThreadId()), ExpectedNice(THREAD_PRIORITY_LOWEST, BaseNice()));
    EXPECT_EQ(sched_getscheduler(pid_t(globe->ThreadId())), MayRaise() ? SCHED_IDLE : SCHED_OTHER);
    view.StopAllThreads();
    EXPECT_TRUE(view.m_threads.IsEmpty());
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST_F(Roster, StopsOneByOneInCreationOrderAndDeletesEveryObject) {
    TestView& view = MakeView(100, 100);
    view.StopAllThreads(); // an empty roster returns at once
    for (int id = 0; id < 5; ++id)
        Start(view, new RecordingThread(&view, id), THREAD_PRIORITY_NORMAL);
    view.StopAllThreads();
    EXPECT_TRUE(view.m_threads.IsEmpty());
    EXPECT_EQ(RecordingThread::s_deleted.load(), 5);
    std::lock_guard lock(RecordingThread::s_mutex);
    EXPECT_EQ(RecordingThread::s_ended, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(Roster, AStopRequestedBeforeTheLoopStartsGivesNoStep) {
    TestView& view = MakeView(100, 100);
    auto* thread = new RecordingThread(&view, 0);
    ASSERT_TRUE(thread->CreateThread(CREATE_SUSPENDED));
    view.m_threads.AddTail(thread);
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

class StopPriority : public Roster, public ::testing::WithParamInterface<int> {};

TEST_P(StopPriority, TheThreadRunsItsLastStepAboveNormal) {
    const int start = GetParam();
    if (!MayRaise())
        GTEST_SKIP() << "raising a thread above normal needs CAP_SYS_NICE";
    TestView& view = MakeView(100, 100);
    auto* thread = new RecordingThread(&view, 0, true);
    thread->m_wantNice = ExpectedNice(THREAD_PRIORITY_ABOVE_NORMAL, BaseNice());
    Start(view, thread, start);
    ASSERT_TRUE(WaitUntil([&] { return thread->m_steps.load() == 1; }));
    const int want = thread->m_wantNice;
    view.StopAllThreads();
    EXPECT_EQ(RecordingThread::s_lastPolicy.load(), SCHED_OTHER);
    EXPECT_EQ(RecordingThread::s_lastNice.load(), want);
}

INSTANTIATE_TEST_SUITE_P(Levels, StopPriority,
                         ::testing::Values(THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST,
                                           THREAD_PRIORITY_TIME_CRITICAL));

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
    EXPECT_TRUE(view.m_threads.IsEmpty());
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
    view.m_dx = 1;
    view.m_dy = 0;
    ASSERT_TRUE(WaitUntil([&] { return !view.IsRunning(); }));
    EXPECT_TRUE(view.m_threads.IsEmpty());
    const std::vector<std::string> texts = boxes.Texts();
    ASSERT_FALSE(texts.empty());
    // The game-over box comes after every thread has ended, and it is the last one.
    EXPECT_EQ(texts.back().rfind("\xe3\x82\xb2", 0), 0u) << texts.back();
    EXPECT_NE(texts.back().find(std::to_string(view.m_lPoints.load())), std::string::npos);
}

} // namespace
