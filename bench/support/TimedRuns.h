// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A piece of work timed run by run: the median and the 99th percentile of its runs.

#include <functional>

struct TimedRuns {
    double median = 0, p99 = 0; // microseconds

    // Calls prepare(k), untimed, and then work(k), timed, for k from 0 to count - 1.
    static TimedRuns Of(int count, const std::function<void(int)>& prepare,
                        const std::function<void(int)>& work);
};
