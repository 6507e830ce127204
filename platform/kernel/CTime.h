// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A calendar time with a local-time formatter.

#include "platform/base/CString.h"

#include <ctime>

class CTime {
public:
    explicit CTime(std::time_t t = 0) : m_time(t) {}
    static CTime GetCurrentTime() { return CTime(std::time(nullptr)); }
    // strftime of the local time ("%H:%M:%S").
    CString Format(const char* format) const;

private:
    std::time_t m_time = 0;
};
