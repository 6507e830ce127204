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
// answers one byte once its callback has tried the path: 'A' when it opened it, 'N' when not;
// or at once 'B' when it already has kMaxPending hand-overs to serve.

#include "platform/base/CString.h"

#include <deque>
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
        Busy,       // the running instance has too many hand-overs to serve; it did not try
    };

    // Main thread. The channel of the current user: socket <command>-<uid> in $XDG_RUNTIME_DIR,
    // or, when that is unset or no folder of the user's own that others cannot reach (said in a
    // warning), in the folder <command>-runtime-<uid> of the temporary folder, made with mode
    // 0700. Where that name holds anything but a folder of the user's own with mode 0700, a
    // warning says so and the channel hands nothing over: every start serves itself.
    ShellOpenChannel();
    // Main thread. A channel at socketPath serving and trusting only the user trustedUid.
    ShellOpenChannel(const CString& socketPath, uid_t trustedUid);
    ~ShellOpenChannel();
    ShellOpenChannel(const ShellOpenChannel&) = delete;
    ShellOpenChannel& operator=(const ShellOpenChannel&) = delete;

    // Main thread. Takes the claim to serve if no live instance holds it; true when this
    // channel holds it now. A lock that cannot be made at all, or one of another user, costs a
    // warning, and counts as taken.
    bool Claim();

    // Any thread that holds no claim; blocks for at most timeoutMs. Hands path to the instance
    // that listens and waits for its answer. path should be absolute: the running instance
    // has a working folder of its own.
    HandOver SendToRunningInstance(const CString& path, int timeoutMs = 2000) const;

    // Main thread. Until timeoutMs has passed: takes the claim if nobody holds it (then
    // NoInstance: open the file here and Listen), else hands path to the holder, waiting for it
    // to listen if it is still starting. A socket of another user is not waited for: NoInstance.
    HandOver ClaimOrHandOver(const CString& path, int timeoutMs);

    // Main thread, with the application object alive. Takes the claim if this channel does
    // not hold it yet, then serves hand-overs from now on: calls onOpen on the main thread
    // with each path, one at a time (never from within onOpen), and answers with what it
    // returned (true: opened). At most kMaxPending hand-overs are served at a time; a peer
    // beyond them is answered Busy at once. A socket left by a crashed instance is replaced.
    // False when another live instance holds the claim (it keeps serving), and with a warning
    // on stderr when the socket cannot be made.
    bool Listen(std::function<bool(const CString&)> onOpen);

    CString GetSocketPath() const { return m_socketPath; }

    // The longest path accepted, in bytes.
    static constexpr unsigned kMaxPathBytes = 64 * 1024;
    // The most hand-overs served at a time: connected, being read or waiting for onOpen.
    static constexpr int kMaxPending = 32;

private:
    struct Request {
        CString path;
        std::function<void(char)> answer; // writes the answer, if the peer is still there
    };
    // Main thread: calls the callback for the queued requests in turn, unless already doing so.
    void Serve();
    // Any thread: as SendToRunningInstance; foreign tells of a socket of another user.
    HandOver Send(const CString& path, int timeoutMs, bool& foreign) const;

    CString m_socketPath;
    uid_t m_trustedUid;
    int m_claimFd = -1; // the locked claim file, while this channel holds the claim
    bool m_claimed = false;
    std::unique_ptr<QLocalServer> m_server;
    // Main thread, while listening.
    std::function<bool(const CString&)> m_onOpen;
    std::deque<Request> m_requests;
    int m_pending = 0;      // connections served now
    bool m_serving = false; // within Serve
};
