// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/BusyLoad.h"

#include "platform/kernel/ThreadName.h"

#include <string>

BusyLoad::BusyLoad(int count) {
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this, i] {
            ThreadName::SetCurrent("load " + std::to_string(i + 1), 1000 + i);
            // A new thread starts at the normal priority of the process: nothing to set.
            volatile unsigned long spins = 0;
            while (m_running.load(std::memory_order_relaxed))
                spins = spins + 1;
        });
}

BusyLoad::~BusyLoad() {
    m_running.store(false, std::memory_order_relaxed);
    for (std::thread& t : m_threads)
        t.join();
}
