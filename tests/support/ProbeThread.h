// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A thread that records the scheduling it runs with, as its first instruction, and ends.

#include "platform/kernel/CWinThread.h"
#include "platform/trace/Trace.h"
#include "tests/support/Scheduling.h"

namespace testing_support {

class ProbeThread : public CWinThread {
public:
    ProbeThread() { m_bAutoDelete = FALSE; }
    // The probe's own thread.
    BOOL InitInstance() override {
        m_seen = SchedulingOf(trace::CurrentThreadId());
        return FALSE;
    }
    Scheduling m_seen; // read once the thread has ended
};

} // namespace testing_support
