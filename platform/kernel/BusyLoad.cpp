// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/BusyLoad.h"

#include "platform/kernel/ThreadName.h"

#include <algorithm>
#include <string>
#include <system_error>

BusyLoad::BusyLoad(int count, int roomLeft) {
    m_kept.store(count, std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        try {
            m_threads.emplace_back([this, i] {
                ThreadName::SetCurrent("load " + std::to_string(i + 1), kFirstSortIndex + i);
                // A new thread starts at the normal priority of the process: nothing to set.
                volatile unsigned long spins = 0;
                while (i < m_kept.load(std::memory_order_relaxed))
                    spins = spins + 1;
            });
        } catch (const std::system_error&) {
            // A process limit. A load that took the last thread the system gives would leave
            // none for the program's own: the newest go again, to make room for them.
            const int kept = std::max(0, int(m_threads.size()) - roomLeft);
            m_kept.store(kept, std::memory_order_relaxed);
            for (std::size_t j = std::size_t(kept); j < m_threads.size(); ++j)
                m_threads[j].join();
            m_threads.resize(std::size_t(kept));
            break;
        }
    }
}

BusyLoad::~BusyLoad() {
    m_kept.store(0, std::memory_order_relaxed);
    for (std::thread& t : m_threads)
        t.join();
}
