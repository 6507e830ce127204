// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/LocalSocket.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>

// Fills address before making the socket, so a path that is too long leaves no descriptor to
// close.
int OpenLocalSocket(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // The terminating null must fit too: of the 108 bytes on Linux, a path may take 107.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
