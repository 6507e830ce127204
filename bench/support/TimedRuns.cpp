// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "bench/support/TimedRuns.h"

#include "bench/support/Percentile.h"

#include <chrono>
#include <vector>

// Times each run by itself on the steady clock, so that prepare stays outside the figure, and
// reduces the runs to two percentiles; a count of 0 gives 0 for both.
TimedRuns TimedRuns::Of(int count, const std::function<void(int)>& prepare,
                        const std::function<void(int)>& work) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> us;
    for (int k = 0; k < count; ++k) {
        if (prepare)
            prepare(k);
        const auto start = Clock::now();
        work(k);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    // Of 10 sorted runs the median is index 5 and the 99th percentile index 9, the slowest.
    return {Percentile(us, 0.5), Percentile(us, 0.99)};
}
