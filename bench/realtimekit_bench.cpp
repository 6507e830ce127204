// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// What a raise through the RealtimeKit client costs the calling (main) thread: with no bus, with a
// bus but no service, with a service that never answers (the bounded timeout, then the quiet
// period), and with a service that grants at once; the bus and the stand-in service are the
// tests' own. Last, the system bus's own service raising this thread (run it through
// tests/priority/run_as_user.sh rtkit for a real rtkit-daemon).
//
//   realtimekit_bench

#include "bench/support/Percentile.h"
#include "platform/shell/RealtimeKit.h"
#include "platform/trace/Trace.h"
#include "tests/dbus/PrivateBus.h"
#include "tests/dbus/StandInRealtimeKit.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds that one MakeThreadHighPriority call for thread tid took.
double TimedCall(RealtimeKit& client, long tid) {
    const auto start = Clock::now();
    client.MakeThreadHighPriority(tid, -5);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The first call (which connects and reads the limit) and the median of the next hundred.
void Report(const char* what, RealtimeKit& client, long tid = 4242) {
    const double first = TimedCall(client, tid);
    std::vector<double> next;
    for (int i = 0; i < 100; ++i)
        next.push_back(TimedCall(client, tid));
    std::printf("%-44s first call %8.3f ms, then median %.3f ms, max %.3f ms\n", what, first,
                Percentile(next, 0.5), Percentile(next, 1.0));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    PrivateBus bus;
    if (!bus.Ok()) {
        std::fprintf(stderr, "realtimekit_bench: dbus-daemon is not installed\n");
        return 1;
    }
    std::printf("timeout %lld ms, quiet period %lld s\n",
                static_cast<long long>(RealtimeKit::kTimeout.count()),
                static_cast<long long>(RealtimeKit::kQuietPeriod.count()));
    {
        RealtimeKit client("unix:path=/nonexistent/bus");
        Report("no bus:", client);
    }
    {
        RealtimeKit client(bus.Address());
        Report("a bus without the service:", client);
    }
    {
        StandInRealtimeKit service(bus.Address(), -15);
        service.SetMode(StandInRealtimeKit::Mode::Silent);
        RealtimeKit client(bus.Address());
        Report("a service that never answers:", client);
    }
    {
        StandInRealtimeKit service(bus.Address(), -15);
        RealtimeKit client(bus.Address());
        Report("a service that grants:", client);
    }
    Report("the system bus's service, for this thread:", RealtimeKit::System(),
           trace::CurrentThreadId());
    return 0;
}
