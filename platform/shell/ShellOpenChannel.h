#pragma once
// Opening documents from the shell in the instance that already runs: the first instance
// listens on a local socket of the user; a later start with a file hands the path over and
// ends. Only peers of the trusted user are served or trusted.
//
// Wire format, client to server: a 4-byte big-endian length, then the path's bytes; the server
// answers one byte 'A' once the path has been handed to its callback.

#include "platform/base/CString.h"

#include <functional>
#include <memory>

#include <sys/types.h>

class QLocalServer;

class ShellOpenChannel {
public:
    // Main thread. The channel of the current user: socket skelvor-<uid> in $XDG_RUNTIME_DIR,
    // or in the temporary folder when that is unset.
    ShellOpenChannel();
    // Main thread. A channel at socketPath serving and trusting only the user trustedUid.
    ShellOpenChannel(const CString& socketPath, uid_t trustedUid);
    ~ShellOpenChannel();
    ShellOpenChannel(const ShellOpenChannel&) = delete;
    ShellOpenChannel& operator=(const ShellOpenChannel&) = delete;

    // Any thread that owns no channel's server; blocks for at most timeoutMs. True when a
    // running instance took path; false when none listens, it belongs to another user, or it
    // did not answer in time. path should be absolute: the running instance has a working
    // folder of its own.
    bool SendToRunningInstance(const CString& path, int timeoutMs = 2000) const;

    // Main thread, with the application object alive. Serves hand-overs from now on, calling
    // onOpen on the main thread with each path. A socket left by a crashed instance is
    // replaced. False when another live instance already listens (it keeps serving), and with
    // a warning on stderr when the socket cannot be made.
    bool Listen(std::function<void(const CString&)> onOpen);

    CString GetSocketPath() const { return m_socketPath; }

    // The longest path accepted, in bytes.
    static constexpr unsigned kMaxPathBytes = 64 * 1024;

private:
    CString m_socketPath;
    uid_t m_trustedUid;
    std::unique_ptr<QLocalServer> m_server;
};
