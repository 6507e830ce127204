// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The trace: rings per thread with a cap, a copy that stays sound while threads write, the
// Trace Event Format writer with awkward text, a reader that follows it, and the summaries.

#include "platform/kernel/PrioritySites.h"
#include "platform/kernel/SleepSites.h"
#include "platform/trace/Trace.h"
#include "platform/trace/TraceJson.h"
#include "platform/trace/TraceStats.h"
#include "tests/support/TraceNesting.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <stop_token>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr trace::Site kTick = trace::Instant("tick", "n", "n3");
constexpr trace::Site kSpan{.name = "span",
                            .phase = 'X',
                            .arg0 = "frame",
                            .kind0 = trace::ArgKind::Int,
                            .arg1 = "late_ms",
                            .kind1 = trace::ArgKind::Real};
constexpr trace::Site kCount = trace::Counter("points", "points");
constexpr trace::Site kWait = trace::Span("wait").As(trace::Role::LockWait);
constexpr trace::Site kHold = trace::Span("hold").As(trace::Role::LockHold);

class TraceTest : public ::testing::Test {
protected:
    void TearDown() override { trace::StopForTesting(); }

    static QJsonObject Parse(const std::string& json) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        return doc.object();
    }
};

TEST_F(TraceTest, NothingIsRecordedWithTracingOff) {
    trace::Mark(kTick, 1, 3);
    trace::SpanEnd(kSpan, trace::SpanStart(), 1, 0.5);
    trace::Start();
    EXPECT_TRUE(trace::Take().threads.empty());
}

TEST_F(TraceTest, EachThreadKeepsItsNewestEventsAndCountsTheRest) {
    trace::Start({.eventsPerThread = 8, .threadsKept = 48});
    for (int i = 0; i < 20; ++i)
        trace::Mark(kTick, i, 3 * i);
    const trace::Snapshot s = trace::Take();
    ASSERT_EQ(s.threads.size(), 1u);
    const auto& events = s.threads[0].events;
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events.front().arg0.Int(), 12);
    EXPECT_EQ(events.back().arg0.Int(), 19);
    EXPECT_EQ(s.threads[0].dropped, 12u);
    EXPECT_EQ(s.dropped, 12u);

    const QJsonObject json = Parse(trace::ToJson(s, 1, "test"));
    EXPECT_EQ(json["otherData"].toObject()["dropped_events"].toInt(), 12);
    int dropMarks = 0;
    for (const auto& e : json["traceEvents"].toArray())
        if (e.toObject()["name"] == "events dropped") {
            ++dropMarks;
            EXPECT_EQ(e.toObject()["args"].toObject()["count"].toInt(), 12);
        }
    EXPECT_EQ(dropMarks, 1);
}

TEST_F(TraceTest, PastTheThreadLimitTheOldestEndedThreadsGo) {
    trace::Start({.eventsPerThread = 64, .threadsKept = 3});
    trace::Mark(kTick, 0, 0); // this thread stays alive throughout
    for (int t = 1; t <= 4; ++t)
        std::thread([t] {
            for (int i = 0; i < 5; ++i)
                trace::Mark(kTick, t, i);
        }).join();
    const trace::Snapshot s = trace::Take();
    // Kept: this thread and the two newest ended ones; the first two ended threads went.
    ASSERT_EQ(s.threads.size(), 3u);
    EXPECT_EQ(s.dropped, 10u);
    std::set<long> firsts;
    for (const auto& t : s.threads)
        firsts.insert(long(t.events.front().arg0.Int()));
    EXPECT_EQ(firsts, (std::set<long>{0, 3, 4}));
}

// The file at a stop is written from the trace taken one thread at a time, an ended thread's
// events read where they lie: the same text as from the whole copy, with the events about another
// thread on that thread, a thread that was only named, and the threads' drops.
TEST_F(TraceTest, TakenThreadByThreadTheTextIsTheWholeCopys) {
    trace::Start({.eventsPerThread = 8, .threadsKept = 48});
    const long self = trace::CurrentThreadId();
    for (int i = 0; i < 20; ++i)
        trace::Mark(kTick, i, 0);
    trace::NameThread(self, "main", 0);
    trace::NameThread(4242, "only named", 3);
    std::thread([self] { // ended when the trace is taken: read where its events lie
        for (int i = 0; i < 10; ++i)
            trace::Mark(kTick, i, 1);
        trace::Record(kSpan, trace::Now() - 1000000, 40, 1, 0.5);  // began before the ticks
        trace::Mark(kPrioritySet, "THREAD_PRIORITY_LOWEST", self); // about the main thread
        trace::Mark(kCount, 7);
    })
        .join();
    trace::Mark(kPrioritySet, "THREAD_PRIORITY_IDLE", 4242L);
    std::string streamed;
    trace::WriteTraceJson(1, "test", {{"command_line", "a b"}},
                          [&streamed](std::string_view piece) { streamed.append(piece); });
    EXPECT_EQ(streamed, trace::ToJson(trace::Take(), 1, "test", {{"command_line", "a b"}}));
    const QJsonObject json = Parse(streamed);
    // 21 on this thread and 13 on the other, 8 kept of each.
    EXPECT_EQ(json["otherData"].toObject()["dropped_events"].toInt(), 13 + 5);
}

// A copy taken while its thread writes as fast as it can holds only whole, consecutive events:
// a slot overwritten while it was read is left out and counted as dropped. (That the copy keeps
// no other thread waiting is a matter of time, which bench/stop_box_bench shows.)
TEST_F(TraceTest, ACopyTakenWhileItsThreadWritesLeavesOutWhatWasOverwritten) {
    trace::Start({.eventsPerThread = 64, .threadsKept = 48});
    std::atomic<bool> started{false};
    const std::jthread writer([&](const std::stop_token& stop) {
        for (long long i = 0; !stop.stop_requested(); ++i) {
            trace::Mark(kTick, i, 3 * i);
            started.store(true);
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }, Events::Leave));
    std::size_t seen = 0;
    for (int round = 0; round < 2000; ++round) {
        const trace::Snapshot s = trace::Take();
        for (const auto& t : s.threads) {
            for (std::size_t k = 0; k < t.events.size(); ++k) {
                const auto& e = t.events[k];
                ASSERT_EQ(e.site, &kTick);
                ASSERT_EQ(e.arg1.Int(), 3 * e.arg0.Int());
                ASSERT_EQ(std::uint64_t(e.arg0.Int()), t.dropped + k);
            }
            seen += t.events.size();
        }
    }
    EXPECT_GT(seen, 0u);
}

struct AwkwardText {
    const char* label;
    std::string raw;
    QString expected;
};

class TraceJsonText : public TraceTest, public ::testing::WithParamInterface<AwkwardText> {};

// Thread and process names and the other data (a file path among them) come out as valid JSON
// that reads back as the text, with each byte that is no UTF-8 replaced.
TEST_P(TraceJsonText, ReadsBackAsTheText) {
    const AwkwardText& c = GetParam();
    trace::Start();
    trace::NameThread(trace::CurrentThreadId(), c.raw, 0);
    trace::Mark(kTick, 1, 3);
    const QJsonObject json =
        Parse(trace::ToJson(trace::Take(), 42, c.raw, {{"command_line", c.raw}, {c.raw, "key"}}));
    EXPECT_EQ(json["otherData"].toObject()["command_line"].toString(), c.expected);
    EXPECT_TRUE(json["otherData"].toObject().contains(c.expected));
    std::set<QString> named;
    for (const auto& e : json["traceEvents"].toArray()) {
        const QJsonObject o = e.toObject();
        if (o["name"] == "thread_name" || o["name"] == "process_name") {
            named.insert(o["name"].toString());
            EXPECT_EQ(o["ph"], "M");
            EXPECT_EQ(o["args"].toObject()["name"].toString(), c.expected);
            EXPECT_EQ(o["pid"].toInt(), 42);
        }
    }
    EXPECT_EQ(named, (std::set<QString>{"thread_name", "process_name"}));
}

INSTANTIATE_TEST_SUITE_P(
    Awkward, TraceJsonText,
    ::testing::Values(
        AwkwardText{"plain", "globe 10", "globe 10"}, AwkwardText{"empty", "", ""},
        AwkwardText{"quotes", "say \"hi\"", "say \"hi\""},
        AwkwardText{"backslashes", "C:\\dir\\", "C:\\dir\\"},
        AwkwardText{"controls", std::string("a\nb\tc\r\x01\x1f", 8) + std::string(1, '\0') + "z",
                    QString::fromUtf8("a\nb\tc\r\x01\x1f") + QChar(0) + "z"},
        AwkwardText{"utf8", "/tmp/ゲーム/ü.json", QString::fromUtf8("/tmp/ゲーム/ü.json")},
        AwkwardText{"latin1_path", "/tmp/caf\xe9.skv", QString::fromUtf8("/tmp/caf\uFFFD.skv")},
        AwkwardText{"cut_sequence", "end\xe3\x82", QString::fromUtf8("end\uFFFD\uFFFD")},
        AwkwardText{"surrogate", "\xed\xa0\x80", QString::fromUtf8("\uFFFD\uFFFD\uFFFD")},
        AwkwardText{"overlong_slash", "\xc0\xaf", QString::fromUtf8("\uFFFD\uFFFD")}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(TraceTest, EventsCarryTheirPhaseTimesArgumentsAndThread) {
    trace::Start();
    const std::int64_t origin = trace::Now();
    trace::Record(kSpan, origin + 2'500'123, 1'000'001, 7, 0.25);
    trace::Record(kCount, origin + 3'000'000, 0, 120);
    trace::Record(kPrioritySet, origin + 1'000'000, 0, "THREAD_PRIORITY_LOWEST", 4242L);
    trace::Record(kSpan, origin + 4'000'000, 5, 8, std::numeric_limits<double>::infinity());
    trace::Snapshot s = trace::Take();
    s.origin = origin;
    const QJsonObject json = Parse(trace::ToJson(s, 9, "test"));
    std::map<QString, std::vector<QJsonObject>> byName;
    for (const auto& e : json["traceEvents"].toArray())
        byName[e.toObject()["name"].toString()].push_back(e.toObject());

    ASSERT_EQ(byName["span"].size(), 2u);
    const QJsonObject span = byName["span"][0];
    EXPECT_EQ(span["ph"], "X");
    // To the nanosecond.
    EXPECT_NEAR(span["ts"].toDouble(), 2500.123, 0.0005);
    EXPECT_NEAR(span["dur"].toDouble(), 1000.001, 0.0005);
    EXPECT_EQ(span["args"].toObject()["frame"].toInt(), 7);
    EXPECT_DOUBLE_EQ(span["args"].toObject()["late_ms"].toDouble(), 0.25);
    EXPECT_TRUE(byName["span"][1]["args"].toObject()["late_ms"].isNull());
    EXPECT_EQ(span["tid"].toInteger(), trace::CurrentThreadId());

    ASSERT_EQ(byName["points"].size(), 1u);
    EXPECT_EQ(byName["points"][0]["ph"], "C");
    EXPECT_EQ(byName["points"][0]["args"].toObject()["points"].toInt(), 120);

    // Recorded here, about another thread: it shows on that thread.
    ASSERT_EQ(byName["priority"].size(), 1u);
    EXPECT_EQ(byName["priority"][0]["tid"].toInt(), 4242);
    EXPECT_EQ(byName["priority"][0]["s"], "t");
    EXPECT_EQ(byName["priority"][0]["args"].toObject()["level"], "THREAD_PRIORITY_LOWEST");
    EXPECT_FALSE(byName["priority"][0]["args"].toObject().contains("thread"));
}

// A span is recorded at its end, after the spans within it: the copy has each thread's events by
// their starts, those that start together in the order they were recorded.
TEST_F(TraceTest, ACopyHasEachThreadsEventsByTheirStartTiesAsRecorded) {
    static constexpr trace::Site kA = trace::Span("a");
    static constexpr trace::Site kB = trace::Span("b");
    static constexpr trace::Site kC = trace::Span("c");
    static constexpr trace::Site kD = trace::Span("d");
    trace::Start();
    const std::int64_t t = trace::Now();
    trace::Record(kA, t + 10, 5);
    trace::Record(kB, t + 20, 5);
    trace::Record(kC, t + 10, 30); // around a and b, and it starts with a
    trace::Record(kD, t + 5, 40);  // around all of them
    trace::Record(kA, t + 50, 1);
    std::vector<std::string> order;
    for (const trace::ThreadEvents& thread : trace::Take().threads)
        for (const trace::Event& e : thread.events)
            order.push_back(e.site->name);
    EXPECT_EQ(order, (std::vector<std::string>{"d", "a", "c", "b", "a"}));
}

// Events that end exactly where the next begins, and an event around two that fill it, at times
// from the trace's first microseconds to hours into it: in doubles, as a viewer adds "ts" and
// "dur", they stay disjoint and nested (decimal microseconds would not: 0.1 + 0.2 lies past 0.3).
TEST_F(TraceTest, BoundariesStayInPlaceInDoubles) {
    static constexpr trace::Site kOuter = trace::Span("outer");
    static constexpr trace::Site kInner = trace::Span("inner");
    trace::Snapshot s;
    s.origin = 1'000'000'000;
    trace::ThreadEvents& thread = s.threads.emplace_back();
    std::uint64_t seed = 12345;
    const auto next = [&seed](std::int64_t below) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return std::int64_t((seed >> 33) % std::uint64_t(below));
    };
    // 0.1 + 0.2 first, then spans of nanoseconds to milliseconds.
    std::int64_t at = s.origin + 100;
    thread.events.push_back({&kInner, at, 200, {}, {}});
    thread.events.push_back({&kInner, at + 200, 100, {}, {}});
    at += 300;
    for (int i = 0; i < 20000; ++i) {
        // Later and later, up to about five hours in.
        at += next(i < 10000 ? 3'000'000 : 2'000'000'000);
        const std::int64_t first = 1 + next(i % 2 ? 2'000 : 5'000'000);
        const std::int64_t second = 1 + next(i % 3 ? 3'000 : 50'000'000);
        thread.events.push_back({&kOuter, at, first + second, {}, {}});
        thread.events.push_back({&kInner, at, first, {}, {}});
        thread.events.push_back({&kInner, at + first, second, {}, {}});
        at += first + second;
        const std::int64_t after = 1 + next(40'000);
        thread.events.push_back({&kInner, at, after, {}, {}});
        at += after;
    }
    const QJsonObject json = Parse(trace::ToJson(s, 1, "test"));
    EXPECT_EQ(testing_support::NestingFault(json["traceEvents"].toArray()), "");
}

TEST(TraceFile, AFileThatCannotBeWrittenSaysWhy) {
    std::string error;
    EXPECT_FALSE(trace::WriteTextFile("/nonexistent-folder/t.json", "{}", error));
    EXPECT_EQ(error, "No such file or directory");
}

// What may lie at the trace's name, or at the name its writer once went through, when the
// trace is written there.
enum class Lying { Nothing, File, Link, Pipe };

struct FileCase {
    const char* label;
    Lying atTrace;
    Lying atOldTemporary; // at "FILE.part"
    bool written;
};

class TraceFileAt : public ::testing::TestWithParam<FileCase> {};

std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Never followed, opened or truncated: a link's target keeps its text, a pipe is never opened
// (which would hang), a file at another name stays as it was. A link at the trace's own name is
// replaced, a pipe there refused. Nothing of the writing is left in the folder.
TEST_P(TraceFileAt, NothingLyingThereIsFollowedOpenedOrTruncated) {
    const FileCase& c = GetParam();
    const std::filesystem::path dir = QDir::tempPath().toStdString() + "/skelvor-trace-" +
                                      std::to_string(getpid()) + "-" + c.label;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "elsewhere");
    const std::filesystem::path victim = dir / "elsewhere" / "victim";
    std::ofstream(victim) << "not to be touched";
    const auto lay = [&](Lying what, const std::filesystem::path& at) {
        if (what == Lying::File)
            std::ofstream(at) << "old " << at.filename().string();
        else if (what == Lying::Link)
            std::filesystem::create_symlink(victim, at);
        else if (what == Lying::Pipe) {
            EXPECT_EQ(mkfifo(at.c_str(), 0644), 0);
        }
    };
    const std::filesystem::path target = dir / "game.json";
    const std::filesystem::path old = dir / "game.json.part";
    lay(c.atTrace, target);
    lay(c.atOldTemporary, old);
    std::set<std::filesystem::path> before;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        before.insert(entry.path());
    before.insert(target);

    std::string error;
    EXPECT_EQ(trace::WriteTextFile(target.string(), "{\"new\":1}", error), c.written) << error;
    EXPECT_EQ(Contents(victim), "not to be touched");
    if (c.written) {
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
        EXPECT_EQ(Contents(target), "{\"new\":1}");
    } else {
        EXPECT_EQ(error, "not a regular file");
        EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(target)));
    }
    const auto status = std::filesystem::symlink_status(old);
    switch (c.atOldTemporary) {
    case Lying::Nothing:
        EXPECT_FALSE(std::filesystem::exists(status));
        break;
    case Lying::File:
        EXPECT_EQ(Contents(old), "old game.json.part");
        break;
    case Lying::Link:
        EXPECT_TRUE(std::filesystem::is_symlink(status));
        break;
    case Lying::Pipe:
        EXPECT_TRUE(std::filesystem::is_fifo(status));
        break;
    }
    std::set<std::filesystem::path> after;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        after.insert(entry.path());
    EXPECT_EQ(after, before);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TraceFileAt,
    ::testing::Values(FileCase{"nothing", Lying::Nothing, Lying::Nothing, true},
                      FileCase{"old_file", Lying::File, Lying::File, true},
                      FileCase{"links", Lying::Link, Lying::Link, true},
                      FileCase{"pipe_at_old_name", Lying::Nothing, Lying::Pipe, true},
                      FileCase{"pipe_at_trace", Lying::Pipe, Lying::Link, false}),
    [](const auto& test) { return std::string(test.param.label); });

// A new trace file has the mode that the umask gives a new file, and a file that could not be
// written whole (here: past the file size limit) leaves the old one as it was and nothing else.
TEST(TraceFile, TakesTheUmasksModeAndAFailedWriteLeavesTheOldFile) {
    const std::filesystem::path dir =
        QDir::tempPath().toStdString() + "/skelvor-trace-mode-" + std::to_string(getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string target = (dir / "game.json").string();
    std::string error;
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        const mode_t was = umask(mask);
        EXPECT_TRUE(trace::WriteTextFile(target, "{}", error)) << error;
        umask(was);
        struct stat info {};
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }

    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = limit;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = trace::WriteTextFile(target, std::string(5000, ' '), error);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "File too large");
    EXPECT_EQ(Contents(target), "{}");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    std::filesystem::remove_all(dir);
}

// What a thread's events say of it: the level it was started at whatever came later, its steps,
// and how late it woke.
TEST(TraceStats, ASummaryGivesTheLevelStartedAtAndTheWakeUps) {
    struct Case {
        const char* name;
        std::vector<trace::Event> events;
        std::string level;
        std::size_t steps;
    };
    const trace::Event hold{&kHold, 20'000'000, 5000, {}, {}};
    const trace::Event later{&kHold, 30'000'000, 7000, {}, {}};
    const trace::Event lowest{&kPrioritySet, 0, 0, "THREAD_PRIORITY_LOWEST", 1L};
    const trace::Event raise{&kPrioritySet, 25'000'000, 0, "THREAD_PRIORITY_ABOVE_NORMAL", 1L};
    const trace::Event refused{&kPriorityRefused, 26'000'000, 0, "THREAD_PRIORITY_TIME_CRITICAL",
                               "THREAD_PRIORITY_NORMAL"};
    const std::vector<Case> cases{
        {"raised for its stop", {lowest, hold, raise, later}, "THREAD_PRIORITY_LOWEST", 2},
        {"first step after the raise", {lowest, raise, later}, "THREAD_PRIORITY_LOWEST", 1},
        {"never stepped", {lowest, raise}, "THREAD_PRIORITY_LOWEST", 0},
        // The thread records the refusal as it starts, which the stop's raise may come before.
        {"refused, told after the raise",
         {raise, refused},
         "THREAD_PRIORITY_TIME_CRITICAL (refused: NORMAL)",
         0},
        {"no level set", {hold}, "-", 1},
    };
    for (const Case& c : cases) {
        trace::ThreadEvents t;
        t.threadId = 42;
        t.name = "t";
        t.events = c.events;
        const trace::ThreadSummary row = trace::Summarise(t);
        EXPECT_EQ(row.level, c.level) << c.name;
        EXPECT_EQ(row.steps, c.steps) << c.name;
        EXPECT_EQ(row.threadId, 42) << c.name;
        EXPECT_EQ(row.late50, -1) << c.name; // no sleep, no lateness
    }

    // Lateness by nearest rank over the whole sleeps; a sleep cut short has none.
    trace::ThreadEvents t;
    for (const double late : {40.0, 60.0, 50.0, 9000.0})
        t.events.push_back({&kSleepWhole, 0, 0, 5L, late});
    t.events.push_back({&kTick, 0, 0, 5L, {}});
    const trace::ThreadSummary row = trace::Summarise(t);
    EXPECT_DOUBLE_EQ(row.late50, 60.0);
    EXPECT_DOUBLE_EQ(row.late99, 9000.0);
    EXPECT_DOUBLE_EQ(row.lateMax, 9000.0);
}

// A reader that follows the trace gets each event once, and learns of the ones the ring no longer
// kept.
TEST_F(TraceTest, AReaderTakesOnlyWhatCameSince) {
    trace::Start({.eventsPerThread = 8});
    trace::Reader reader;
    const auto ticks = [](const trace::Snapshot& s) {
        std::vector<std::int64_t> n;
        for (const auto& t : s.threads)
            if (t.threadId == trace::CurrentThreadId())
                for (const auto& e : t.events)
                    n.push_back(e.arg0.Int());
        return n;
    };
    trace::Mark(kTick, 1);
    trace::Mark(kTick, 2);
    EXPECT_EQ(ticks(reader.TakeNew()), (std::vector<std::int64_t>{1, 2}));
    EXPECT_TRUE(ticks(reader.TakeNew()).empty());
    trace::Mark(kTick, 3);
    EXPECT_EQ(ticks(reader.TakeNew()), (std::vector<std::int64_t>{3}));
    // Ten more into a ring of eight: the first two of them are gone.
    for (int i = 4; i < 14; ++i)
        trace::Mark(kTick, i);
    const trace::Snapshot s = reader.TakeNew();
    EXPECT_EQ(ticks(s), (std::vector<std::int64_t>{6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(s.dropped, 2u);
    // Take still gives everything kept.
    EXPECT_EQ(ticks(trace::Take()).size(), 8u);

    // A named thread with nothing new is told once, again when renamed or forgotten.
    const auto named = [](const trace::Snapshot& taken) {
        std::vector<std::string> n;
        for (const auto& t : taken.threads)
            if (t.threadId == 77)
                n.push_back(t.name);
        return n;
    };
    trace::NameThread(77, "quiet", 5);
    EXPECT_EQ(named(reader.TakeNew()), std::vector<std::string>{"quiet"});
    EXPECT_TRUE(named(reader.TakeNew()).empty());
    trace::NameThread(77, "renamed", 5);
    EXPECT_EQ(named(reader.TakeNew()), std::vector<std::string>{"renamed"});
    reader.Forget(77);
    EXPECT_EQ(named(reader.TakeNew()), std::vector<std::string>{"renamed"});
}

// A program that tells nothing of its threads: every thread that took a lock, by sort index.
TEST(TraceStats, ThePlainSummaryListsTheThreadsThatTookALock) {
    trace::ThreadEvents a, b, idle;
    a.name = "second";
    a.sortIndex = 2;
    a.events = {{&kWait, 0, 1000, {}, {}}, {&kHold, 1000, 2000, {}, {}}};
    b.name = "first";
    b.sortIndex = 1;
    b.events = a.events;
    idle.name = "idle";
    idle.events = {{&kTick, 0, 0, 1L, {}}};
    trace::Snapshot s;
    s.threads = {a, idle, b};
    const std::string text = trace::PlainStatsTable(s);
    EXPECT_EQ(text.rfind("thread  "), 0u) << text;
    const auto first = text.find("\nfirst "), second = text.find("\nsecond ");
    EXPECT_LT(first, second) << text;
    EXPECT_NE(second, std::string::npos) << text;
    EXPECT_EQ(text.find("idle"), std::string::npos) << text;
    EXPECT_TRUE(trace::PlainStatsTable(trace::Snapshot{}).empty());
}

} // namespace
