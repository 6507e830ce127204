// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A D-Bus daemon of a test's own, on a socket in a temporary folder, ended with the object.

#include <QTemporaryDir>

#include <string>
#include <sys/types.h>

class PrivateBus {
public:
    // Starts dbus-daemon with the session bus's permissive configuration; Ok() says whether it
    // came up (false where dbus-daemon is not installed).
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool Ok() const { return m_pid > 0; }
    std::string Address() const { return "unix:path=" + m_socket; }

private:
    QTemporaryDir m_dir;
    std::string m_socket;
    pid_t m_pid = 0;
};
