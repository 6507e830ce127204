// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The floor on its own: what Skelvor's threads and sleeps cost with the least work and no
// toolkit (see Floor.h). game_bench runs it too, beside the game, and prints the ratio.
//
//   floor_bench [--seconds N] [--globes G]   (defaults 10, 10)

#include "bench/Floor.h"
#include "bench/support/BenchArgs.h"

#include <cstdio>

int main(int argc, char** argv) {
    const BenchArgs args(argc, argv, {"--seconds", "--globes"});
    const double seconds = args.Number("--seconds", 10);
    const int globes = args.Count("--globes", 10);
    const FloorFigures floor = RunFloor(globes, seconds);
    std::printf("floor, %d globes, %.1f s: %.4f CPU-s/s; runner steps %lld, globe steps %lld, "
                "presents %lld\n",
                globes, seconds, floor.cpuPerSecond, static_cast<long long>(floor.runnerSteps),
                static_cast<long long>(floor.globeSteps), static_cast<long long>(floor.presents));
    std::printf("floor's lock hold per runner step: median %.1f us, p99 %.1f us\n",
                floor.runnerHoldMedian, floor.runnerHoldP99);
    std::printf("floor's lock hold per globe step:  median %.1f us, p99 %.1f us\n",
                floor.globeHoldMedian, floor.globeHoldP99);
    return 0;
}
