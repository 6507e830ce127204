// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "bench/support/RunLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdlib>

// Readies Qt for a benchmark and spends a set time on events, either polling with a tick in
// between or inside a real event loop.
void UseOffscreenPlatform() {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void RunFor(double seconds, const std::function<void()>& tick) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(seconds));
    // The time is checked only between passes, so a slow event or tick runs past the end.
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (tick)
            tick();
        QThread::msleep(2);
    }
}

void RunEventLoop(double seconds) {
    QEventLoop loop;
    // Cut to whole milliseconds: 0.5 gives 500. The timer can fire only once exec handles events,
    // so its quit is not lost.
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}
