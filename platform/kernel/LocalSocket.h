// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A stream socket of the local (AF_UNIX) family at a path of the file system, for a server to
// bind or a client to connect.

#include <string>

#include <sys/un.h>

// Any thread. A new local stream socket, close-on-exec, and in address the address of the socket
// at path. -1 with errno set when path is too long for a socket's address (ENAMETOOLONG) or no
// socket can be made.
int OpenLocalSocket(const std::string& path, sockaddr_un& address);
