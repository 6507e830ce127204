// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The benchmarks' one rule for a percentile, so that figures from different benchmarks (and the
// floor's against the game's) are taken alike.

#include <algorithm>
#include <cstddef>
#include <vector>

// The value at fraction p (0.5 for the median, 0.99 for the 99th percentile) of values, the
// nearest rank; 0 when there are none.
inline double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto k = std::size_t(p * double(values.size() - 1) + 0.5);
    return values[std::min(k, values.size() - 1)];
}
