// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The names that the system's tools show for the program's threads during a game, and how a
// name too long for the system is cut.

#include "platform/kernel/BusyLoad.h"
#include "platform/kernel/ThreadName.h"
#include "res/Resource.h"
#include "tests/support/GameFixture.h"
#include "tests/support/ThreadFixture.h"
#include "view/CSkelvorView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// The names of this process's threads, as /proc shows them to top -H and ps -L.
std::multiset<std::string> SystemThreadNames() {
    std::multiset<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name))
            names.insert(name);
    }
    return names;
}

std::string MainThreadName() {
    std::ifstream comm("/proc/self/task/" + std::to_string(getpid()) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

class ThreadNameGame : public GameFixture {};

TEST_F(ThreadNameGame, EveryThreadOfAGameHasItsNameInTheSystem) {
    const std::string program = MainThreadName();
    BusyLoad load(2, 0);
    Command(ID_STARTSTOP);
    Hook().SetDirection(0, 0);
    View()->SendMessage(WM_TIMER, 1);
    View()->SendMessage(WM_TIMER, 1);
    const auto count = [](const char* name) { return SystemThreadNames().count(name); };
    constexpr const char* kNames[] = {"runner", "globe 1", "globe 2", "music", "load 1", "load 2"};
    // The threads name themselves as they start, in whatever order the system runs them: wait
    // for every one of them.
    WaitUntil([&] {
        for (const char* name : kNames)
            if (count(name) != 1)
                return false;
        return true;
    });
    for (const char* name : kNames)
        EXPECT_EQ(count(name), 1u) << name;
    EXPECT_EQ(MainThreadName(), program);
    EXPECT_EQ(program, ThreadName::SystemName(program_invocation_short_name));
    Command(ID_STARTSTOP);
}

TEST(ThreadNameTest, ANameTooLongForTheSystemIsCutAtACharacter) {
    struct Case {
        std::string name, kept;
    };
    const Case cases[] = {
        {"globe 10", "globe 10"},
        {"fifteen bytes 1", "fifteen bytes 1"},
        {"sixteen bytes 12", "sixteen bytes 1"},
        // "é" takes bytes 15 and 16: it goes whole.
        {"fourteen bytes\xc3\xa9", "fourteen bytes"},
        {"thirteen byte\xc3\xa9", "thirteen byte\xc3\xa9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThreadName::SystemName(c.name), c.kept) << c.name;
}

} // namespace
