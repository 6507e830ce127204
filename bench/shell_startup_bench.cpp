// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// What the shell integration adds to every start of the program: the file-type registration
// when nothing has changed since the last run, the first and the repeated one, the look for a
// running instance when there is none, and the recent-file list's read from the profile; the
// median and the 99th percentile of each one's runs.

#include "bench/support/TimedRuns.h"
#include "platform/base/ProgramInfo.h"
#include "platform/shell/CRecentFileList.h"
#include "platform/shell/ProfileSettings.h"
#include "platform/shell/ShellFileTypes.h"
#include "platform/shell/ShellOpenChannel.h"
#include "res/SkelvorProgram.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kDocString =
    "Skelvor\n\nSkelv\nSkelv ﾌｧｲﾙ (*.skv)\n.skv\nSkelvor.Document\nSkelv Document";

QTemporaryDir& Home() {
    static QTemporaryDir dir;
    return dir;
}

ShellFileTypes Types() {
    return ShellFileTypes(ShellFileTypes::DocString::Parse(kDocString), "/usr/games/skelvor");
}

const ShellFileTypes::IconSet& Icons() {
    static const ShellFileTypes::IconSet icons{{16, std::string(800, 'p')},
                                               {32, std::string(2000, 'p')},
                                               {48, std::string(4000, 'p')},
                                               {256, std::string(40000, 'p')}};
    return icons;
}

void Report(const char* what, const TimedRuns& runs, int count) {
    std::printf("%-36s median %9.1f us, p99 %9.1f us (%d runs)\n", what, runs.median, runs.p99,
                count);
}

// First start on this machine: every file written, both caches rebuilt.
void RegisterFirstRun() {
    constexpr int kRuns = 10;
    const auto prepare = [](int run) {
        const std::string data = Home().path().toStdString() + "/first-" + std::to_string(run);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    };
    Report("file types, first run:",
           TimedRuns::Of(kRuns, prepare, [](int) { Types().Register(Icons(), Icons()); }), kRuns);
}

// Every later start: files compared, nothing written, no tool run.
void RegisterUnchanged() {
    constexpr int kRuns = 1000;
    const std::string data = Home().path().toStdString() + "/again";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    Types().Register(Icons(), Icons());
    Report("file types, nothing changed:",
           TimedRuns::Of(kRuns, {}, [](int) { Types().Register(Icons(), Icons()); }), kRuns);
}

void SendWithNoInstanceRunning() {
    constexpr int kRuns = 10000;
    const ShellOpenChannel client((Home().path() + "/nobody.sock").toStdString(), getuid());
    Report("shell open, no instance running:",
           TimedRuns::Of(kRuns, {}, [&](int) { client.SendToRunningInstance("/home/u/a.skv"); }),
           kRuns);
}

void ProfileLoadRecentList() {
    constexpr int kRuns = 1000;
    {
        ProfileSettings profile("Tolvane sample Applications", "Skelvor");
        CRecentFileList list(profile, 4);
        for (const char* file : {"/a.skv", "/b.skv", "/c.skv", "/d.skv"})
            list.Add(file);
        list.WriteList();
    }
    Report("profile, the recent-file list read:",
           TimedRuns::Of(kRuns, {},
                         [](int) {
                             ProfileSettings profile("Tolvane sample Applications", "Skelvor");
                             CRecentFileList list(profile, 4);
                             list.ReadList();
                         }),
           kRuns);
}

} // namespace

int main(int argc, char** argv) {
    SetProgramInfo(SkelvorProgram());
    QCoreApplication app(argc, argv);
    const std::string home = Home().path().toStdString();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    RegisterFirstRun();
    RegisterUnchanged();
    SendWithNoInstanceRunning();
    ProfileLoadRecentList();
    return 0;
}
