// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Opening documents from the shell in the instance that already runs. One instance of the user
// holds the claim (a lock kept for the channel's life) and listens on a local socket of the
// user; a later start with a file hands the path over, waits until the file has been opened or
// refused, and ends. Taking the claim decides who is first, so that two starts at once cannot
// both decide that nobody runs. Only peers of the trusted user are served or trusted.
//
// Wire format, client to server: a 4-byte big-endian length, then the path's bytes; the server
// answers one byte once its callback has tried the path: 'A' when it opened it, 'N' when not.

#include "platform/base/CString.h"

#include <functional>
#include <memory>

#include <sys/types.h>

class QLocalServer;

class ShellOpenChannel {
public:
    // What came of handing a file to the instance that runs.
    enum class HandOver {
        NoInstance, // nobody listens (or only another user's instance): nothing was handed over
        Opened,     // the running instance opened the file
        NotOpened,  // the running instance could not open it
        NoAnswer,   // the path went out, but no answer came in time
    };

    // Main thread. The channel of the current user: socket <command>-<uid> in $XDG_RUNTIME_DIR,
    // or, when that is unset, in the folder <command>-runtime-<uid> of the temporary folder,
    // made with mode 0700. Where that name holds anything but a folder of the user's own with
    // mode 0700, a warning says so and the channel hands nothing over: every start serves
    // itself.
    ShellOpenChannel();
    // Main thread. A channel at socketPath serving and trusting only the user trustedUid.
    ShellOpenChannel(const CString& socketPath, uid_t trustedUid);
    ~ShellOpenChannel();
    ShellOpenChannel(const ShellOpenChannel&) = delete;
    ShellOpenChannel& operator=(const ShellOpenChannel&) = delete;

    // Main thread. Takes the claim to serve if no live instance holds it; true when this
    // channel holds it now. A lock that cannot be made at all costs a warning, and counts as
    // taken.
    bool Claim();

    // Any thread that holds no claim; blocks for at most timeoutMs. Hands path to the instance
    // that listens and waits for its answer. path should be absolute: the running instance
    // has a working folder of its own.
    HandOver SendToRunningInstance(const CString& path, int timeoutMs = 2000) const;

    // Main thread. Until timeoutMs has passed: takes the claim if nobody holds it (then
    // NoInstance: open the file here and Listen), else hands path to the holder, waiting for it
    // to listen if it is still starting.
    HandOver ClaimOrHandOver(const CString& path, int timeoutMs);

    // Main thread, with the application object alive. Takes the claim if this channel does
    // not hold it yet, then serves hand-overs from now on: calls onOpen on the main thread
    // with each path and answers with what it returned (true: opened). A socket left by a
    // crashed instance is replaced. False when another live instance holds the claim (it
    // keeps serving), and with a warning on stderr when the socket cannot be made.
    bool Listen(std::function<bool(const CString&)> onOpen);

    CString GetSocketPath() const { return m_socketPath; }

    // The longest path accepted, in bytes.
    static constexpr unsigned kMaxPathBytes = 64 * 1024;

private:
    CString m_socketPath;
    uid_t m_trustedUid;
    int m_claimFd = -1; // the locked claim file, while this channel holds the claim
    bool m_claimed = false;
    std::unique_ptr<QLocalServer> m_server;
};
