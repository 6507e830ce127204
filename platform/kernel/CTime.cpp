// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/CTime.h"

// Breaks the stored time down to local time and formats it; text too long for the buffer comes out
// empty.
CString CTime::Format(const char* format) const {
    std::tm local{};
    localtime_r(&m_time, &local);
    char buffer[128];
    const std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
    return CString(std::string(buffer, n));
}
