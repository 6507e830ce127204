// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The trace of a real game: what each thread records, the file written when a game stops, the
// summary at exit, and a trace file that cannot be written.

#include "platform/kernel/CWinThread.h"
#include "platform/kernel/ThreadName.h"
#include "platform/trace/Trace.h"
#include "platform/trace/TraceSession.h"
#include "res/Resource.h"
#include "tests/support/GameFixture.h"
#include "tests/support/Scheduling.h"
#include "tests/support/ThreadFixture.h"
#include "tests/support/TraceNesting.h"
#include "view/CSkelvorView.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <regex>
#include <thread>

namespace {

class TraceGame : public GameFixture {
protected:
    void TearDown() override {
        GameFixture::TearDown();
        TraceSession::EndForTesting();
    }

    // Starts a game with two globes (by two timer ticks) and lets the runner stand still; waits
    // until every drawing thread has drawn a few times.
    void PlayBriefly() {
        Command(ID_STARTSTOP);
        Hook().SetDirection(0, 0);
        View()->SendMessage(WM_TIMER, 1);
        View()->SendMessage(WM_TIMER, 1);
        ASSERT_TRUE(WaitUntil([] {
            int drawing = 0;
            for (const auto& t : trace::Take().threads) {
                int draws = 0;
                for (const auto& e : t.events)
                    draws += e.site->role == trace::Role::LockHold;
                drawing += draws >= 5;
            }
            return drawing == 3;
        }));
        Command(ID_STARTSTOP);
    }

public:
    static QJsonArray Events(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        return doc.object()["traceEvents"].toArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(TraceGame, AStoppedGameLeavesATraceOfEveryThread) {
    const QString path = m_dir.filePath("game.json");
    TraceSession::Begin(path.toStdString(), false);
    PlayBriefly();
    ASSERT_FALSE(View()->IsRunning());
    // Written again: the game-over box and the command that ended the game, both still under
    // way at the stop's own writing, are in now.
    TraceSession::Flush();

    // Per thread (by name), the events by name.
    std::map<qint64, QString> names;
    const QJsonArray events = Events(path);
    for (const auto& v : events)
        if (v.toObject()["name"] == "thread_name")
            names[v.toObject()["tid"].toInteger()] =
                v.toObject()["args"].toObject()["name"].toString();
    std::map<QString, std::map<QString, std::vector<QJsonObject>>> on;
    for (const auto& v : events) {
        const QJsonObject e = v.toObject();
        if (e["ph"] != "M")
            on[names[e["tid"].toInteger()]][e["name"].toString()].push_back(e);
    }
    // The main thread by the name the system shows for it: the program's.
    const QString mainThread =
        QString::fromStdString(ThreadName::SystemName(program_invocation_short_name));
    for (const QString& thread :
         {mainThread, QString("runner"), QString("globe 1"), QString("globe 2")})
        EXPECT_TRUE(on.count(thread)) << thread.toStdString();
    const auto process = std::find_if(events.begin(), events.end(), [](const auto& v) {
        return v.toObject()["name"] == "process_name";
    });
    ASSERT_NE(process, events.end());
    EXPECT_EQ((*process).toObject()["args"].toObject()["name"], program_invocation_short_name);
    // Read as a viewer in JavaScript reads it, every thread's spans nest or follow one another.
    EXPECT_EQ(testing_support::NestingFault(events), "");

    // Each step's sleep, wait and locked draw, with the points or the frame.
    auto& runner = on["runner"];
    ASSERT_GE(runner["draw"].size(), 5u);
    EXPECT_GE(runner["sleep"].size(), runner["draw"].size());
    EXPECT_EQ(runner["wait for lock"].size(), runner["draw"].size());
    EXPECT_EQ(runner["draw"][0]["ph"], "X");
    EXPECT_TRUE(runner["draw"][0]["args"].toObject().contains("points"));
    EXPECT_EQ(runner["sleep"][0]["args"].toObject()["ms"].toInt(), 50);
    std::vector<int> frames;
    for (const auto& e : on["globe 1"]["draw"])
        frames.push_back(e["args"].toObject()["frame"].toInt());
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(std::vector<int>(frames.begin(), frames.begin() + 3), (std::vector<int>{0, 1, 2}));

    // The levels set on each drawing thread: at its start, and for its stop unless the thread,
    // its sleep cut short by the stop, had already ended.
    const auto levels = [&](const char* thread) {
        std::vector<QString> found;
        for (const auto& e : on[thread]["priority"])
            found.push_back(e["args"].toObject()["level"].toString());
        return found;
    };
    for (const char* thread : {"runner", "globe 2"}) {
        const std::vector<QString> set = levels(thread);
        ASSERT_FALSE(set.empty()) << thread;
        EXPECT_EQ(set.front(), std::string(thread) == "runner" ? "THREAD_PRIORITY_NORMAL"
                                                               : "THREAD_PRIORITY_BELOW_NORMAL");
        EXPECT_LE(set.size(), 2u) << thread;
        // The stop raises it, to normal where this process may not raise a thread further (a
        // package built as an ordinary user).
        if (set.size() == 2) {
            EXPECT_EQ(set.back(), testing_support::MayRaise() ? "THREAD_PRIORITY_ABOVE_NORMAL"
                                                              : "THREAD_PRIORITY_NORMAL")
                << thread;
        }
    }

    // The main thread: the commands and timers handled, the repaints, the game-over box.
    auto& main = on[mainThread];
    ASSERT_GE(main["WM_COMMAND"].size(), 2u);
    EXPECT_EQ(main["WM_COMMAND"][0]["args"].toObject()["id"].toInt(), int(ID_STARTSTOP));
    EXPECT_EQ(main["WM_TIMER"].size(), 2u);
    ASSERT_FALSE(main["present"].empty());
    EXPECT_GT(main["present"][0]["args"].toObject()["rects"].toInt(), 0);
    EXPECT_GT(main["present"][0]["args"].toObject()["area"].toInt(), 0);
    ASSERT_EQ(main["message box"].size(), 1u);
    EXPECT_EQ(m_boxes.size(), 1u);

    // Counters: the points, and the live globes up to two and back to none.
    EXPECT_FALSE(runner["points"].empty());
    std::vector<int> globes;
    for (const auto& e : main["live globes"])
        globes.push_back(e["args"].toObject()["globes"].toInt());
    EXPECT_EQ(globes, (std::vector<int>{1, 2, 0}));
}

TEST_F(TraceGame, TheSummaryHasALinePerDrawingThread) {
    TraceSession::Begin("", true);
    PlayBriefly();
    std::FILE* out = std::tmpfile();
    TraceSession::End(out);
    std::rewind(out);
    std::string table;
    char line[512];
    while (std::fgets(line, sizeof line, out))
        table += line;
    std::fclose(out);
    EXPECT_NE(table.find("steps/s"), std::string::npos) << table;
    // Each with its id, its level, its steps and how late its sleeps ended (a figure, not "-").
    for (const char* thread : {"runner +[0-9]+  THREAD_PRIORITY_NORMAL ",
                               "globe 1 +[0-9]+  THREAD_PRIORITY_BELOW_NORMAL ",
                               "globe 2 +[0-9]+  THREAD_PRIORITY_BELOW_NORMAL "})
        EXPECT_TRUE(std::regex_search(
            table, std::regex(std::string("\n") + thread + " +[0-9]+ +[0-9.]+ +[0-9.]+ us")))
            << thread << "\n"
            << table;
}

TEST_F(TraceGame, AFileThatCannotBeWrittenIsToldOnceAndTheGameGoesOn) {
    const std::string path = m_dir.filePath("missing/folder/game.json").toStdString();
    testing::internal::CaptureStderr();
    TraceSession::Begin(path, false);
    TraceSession::Flush();
    PlayBriefly();
    PlayBriefly();
    TraceSession::Flush();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string(program_invocation_short_name) + ": cannot write the trace file '" +
                       path + "': No such file or directory\n");
    EXPECT_FALSE(View()->IsRunning());
    EXPECT_EQ(m_boxes.size(), 2u);
}

// While stops ask for the file again and again, a reader finds it whole every time it looks;
// the write at the end waits, and holds what was recorded after the last request, as does the
// summary printed with it.
TEST(TraceSessionFile, IsWholeAtEveryMomentAndTheEndWritesTheLastEvents) {
    static constexpr trace::Site kTick = trace::Instant("tick", "n");
    static constexpr trace::Site kLast = trace::Instant("last");
    QTemporaryDir dir;
    const std::string path = dir.filePath("game.json").toStdString();
    TraceSession::Begin(path, true);
    for (int i = 0; i < 100000; ++i)
        trace::Mark(kTick, i);
    std::atomic<bool> reading{true};
    std::atomic<int> reads{0}, torn{0};
    std::thread reader([&] {
        while (reading.load()) {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            if (!file) {
                std::this_thread::yield(); // not written yet
                continue;
            }
            QByteArray bytes;
            char buffer[65536];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
                bytes.append(buffer, qsizetype(n));
            std::fclose(file);
            QJsonParseError error{};
            QJsonDocument::fromJson(bytes, &error);
            torn += error.error != QJsonParseError::NoError;
            ++reads;
        }
    });
    for (int stop = 0; stop < 20; ++stop) {
        TraceSession::Checkpoint();
        for (int i = 0; i < 1000; ++i)
            trace::Mark(kTick, i);
    }
    trace::Mark(kLast);
    // A thread that holds the lock once, after the last request: in the summary too.
    std::thread([] {
        static constexpr trace::Site kHold = trace::Span("hold").As(trace::Role::LockHold);
        trace::NameThread(trace::CurrentThreadId(), "late", 1);
        trace::Record(kHold, trace::Now(), 1000);
    }).join();
    std::FILE* out = std::tmpfile();
    TraceSession::End(out);
    std::rewind(out);
    char line[512] = {};
    std::string summary;
    while (std::fgets(line, sizeof line, out))
        summary += line;
    std::fclose(out);
    EXPECT_NE(summary.find("\nlate "), std::string::npos) << summary;
    EXPECT_TRUE(WaitUntil([&] { return reads.load() >= 3; }));
    reading = false;
    reader.join();
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
    const QJsonArray events = TraceGame::Events(QString::fromStdString(path));
    EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                            [](const auto& v) { return v.toObject()["name"] == "last"; }));
    TraceSession::EndForTesting();
}

} // namespace
