// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "bench/support/BenchArgs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Splits the command line once, in the constructor, into a map of named options and a list of
// everything else; the lookups then only read the map and convert the text on request. Where an
// option is given twice, the later value replaces the earlier.
BenchArgs::BenchArgs(int argc, char** argv, std::initializer_list<const char*> named) {
    for (int i = 1; i < argc; ++i) {
        const bool known = std::any_of(named.begin(), named.end(), [&](const char* name) {
            return !std::strcmp(name, argv[i]);
        });
        // The next argument is the value whatever it looks like: "--stops --rounds 3" stores
        // "--rounds" under --stops and leaves 3 to the rest.
        if (known && i + 1 < argc) {
            m_values[argv[i]] = argv[i + 1];
            ++i;
        } else {
            m_rest.emplace_back(argv[i]);
        }
    }
}

double BenchArgs::Number(const std::string& name, double fallback) const {
    const auto found = m_values.find(name);
    return found == m_values.end() ? fallback : std::atof(found->second.c_str());
}

int BenchArgs::Count(const std::string& name, int fallback) const {
    const auto found = m_values.find(name);
    // The fallback covers a missing option only; text that is no number gives 0.
    return found == m_values.end() ? fallback : std::atoi(found->second.c_str());
}

// The pointer goes into the map's own string, so it is good only while this object lives.
const char* BenchArgs::Text(const std::string& name) const {
    const auto found = m_values.find(name);
    return found == m_values.end() ? nullptr : found->second.c_str();
}
