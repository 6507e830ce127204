// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// What the shell integration adds to every start of the program: the file-type registration
// when nothing has changed since the last run, the first and the repeated one, and the look for
// a running instance when there is none.

#include "platform/base/ProgramInfo.h"
#include "platform/shell/CRecentFileList.h"
#include "platform/shell/ProfileSettings.h"
#include "platform/shell/ShellFileTypes.h"
#include "platform/shell/ShellOpenChannel.h"
#include "res/SkelvorProgram.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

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

// First start on this machine: every file written, both caches rebuilt.
void BM_RegisterFirstRun(benchmark::State& state) {
    int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string data = Home().path().toStdString() + "/first-" + std::to_string(run++);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(Types().Register(Icons(), Icons()));
    }
}
BENCHMARK(BM_RegisterFirstRun)->Unit(benchmark::kMillisecond)->Iterations(10);

// Every later start: files compared, nothing written, no tool run.
void BM_RegisterUnchanged(benchmark::State& state) {
    const std::string data = Home().path().toStdString() + "/again";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    Types().Register(Icons(), Icons());
    for (auto _ : state)
        benchmark::DoNotOptimize(Types().Register(Icons(), Icons()));
}
BENCHMARK(BM_RegisterUnchanged)->Unit(benchmark::kMicrosecond);

void BM_SendWithNoInstanceRunning(benchmark::State& state) {
    const ShellOpenChannel client((Home().path() + "/nobody.sock").toStdString(), getuid());
    for (auto _ : state)
        benchmark::DoNotOptimize(client.SendToRunningInstance("/home/u/a.skv"));
}
BENCHMARK(BM_SendWithNoInstanceRunning)->Unit(benchmark::kMicrosecond);

void BM_ProfileLoadRecentList(benchmark::State& state) {
    {
        ProfileSettings profile("Tolvane sample Applications", "Skelvor");
        CRecentFileList list(profile, 4);
        for (const char* file : {"/a.skv", "/b.skv", "/c.skv", "/d.skv"})
            list.Add(file);
        list.WriteList();
    }
    for (auto _ : state) {
        ProfileSettings profile("Tolvane sample Applications", "Skelvor");
        CRecentFileList list(profile, 4);
        list.ReadList();
        benchmark::DoNotOptimize(list[0]);
    }
}
BENCHMARK(BM_ProfileLoadRecentList)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    SetProgramInfo(SkelvorProgram());
    QCoreApplication app(argc, argv);
    const std::string home = Home().path().toStdString();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
