// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The least a program can do that has Skelvor's threads and sleeps: a runner that steps at its
// fastest delay, globe threads that copy a 50 × 50 frame every 50 ms, a music thread that polls
// every 10 ms, and a presenter that copies what changed 60 times a second, all on one pixel
// buffer behind one mutex. No toolkit, no window: the yardstick for what the game costs.

#include <cstdint>

struct FloorFigures {
    double cpuPerSecond = 0;      // CPU seconds per wall second, every thread of the process
    std::int64_t runnerSteps = 0; // in the timed stretch
    std::int64_t globeSteps = 0;
    std::int64_t presents = 0;
    // How long a step held the mutex, in microseconds, as game_bench times the drawing lock:
    // what the machine adds to the least locked work.
    double runnerHoldMedian = 0, runnerHoldP99 = 0;
    double globeHoldMedian = 0, globeHoldP99 = 0;
};

// Any thread but the floor's own. Runs the floor with this many globes, lets the runner reach
// its fastest delay, then times seconds of it.
FloorFigures RunFloor(int globes, double seconds);
