// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/ThreadName.h"

#include "platform/trace/Trace.h"

void ThreadName::SetCurrent(const std::string& name, int sortIndex) {
    Set(pthread_self(), trace::CurrentThreadId(), name, sortIndex);
}

void ThreadName::SetCurrentInSystemOnly(const std::string& name) {
    pthread_setname_np(pthread_self(), SystemName(name).c_str());
}

void ThreadName::Set(pthread_t thread, long threadId, const std::string& name, int sortIndex) {
    // A name the system refuses leaves the thread with the program's: nothing else depends on it.
    pthread_setname_np(thread, SystemName(name).c_str());
    trace::NameThread(threadId, name, sortIndex);
}

std::string ThreadName::SystemName(const std::string& name) {
    if (name.size() <= kSystemLength)
        return name;
    std::size_t end = kSystemLength;
    // Back to the first byte of the character that the limit would cut.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return name.substr(0, end);
}
