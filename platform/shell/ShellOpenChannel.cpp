// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/shell/ShellOpenChannel.h"

#include "platform/base/ProgramInfo.h"
#include "platform/kernel/LocalSocket.h"
#include "platform/shell/AtomicFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// How long a socket may take to answer when nobody holds the lock to say who serves.
constexpr int kLivenessProbeMs = 500;
// A client that has not sent its whole message by then is dropped.
constexpr int kClientTimeoutMs = 5000;
// How often a start asks again for an instance that holds the claim but does not listen yet.
constexpr int kRetryMs = 10;
constexpr char kOpened = 'A';
constexpr char kNotOpened = 'N';
constexpr char kBusy = 'B';

std::string Reason(int error) {
    return std::strerror(error);
}

// What keeps folder from being a place of the user's own that others cannot reach, looked at
// once opened, so that nothing can be swapped in between: "" when nothing does. exactMode asks
// for mode 0700 itself, not only no access for others.
std::string PrivateFolderProblem(const std::string& folder, bool exactMode) {
    std::string problem;
    const int fd =
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0)
        problem = errno == ELOOP || errno == ENOTDIR ? "not a folder" : Reason(errno);
    else if (::fstat(fd, &info) != 0)
        problem = Reason(errno);
    else if (!S_ISDIR(info.st_mode))
        problem = "not a folder";
    else if (info.st_uid != getuid())
        problem = "owned by another user";
    else if (exactMode ? (info.st_mode & 07777) != 0700 : (info.st_mode & 077) != 0)
        problem = "others may reach it (mode " +
                  QString::number(info.st_mode & 07777, 8).toStdString() + ")";
    if (fd >= 0)
        ::close(fd);
    return problem;
}

// The folder of the user's own in the shared temporary folder, made if missing: "" with a
// warning when what is at its name is anything else (another user's folder, a link, a pipe, a
// folder others may enter), which must not be used, since they could plant or watch files in it.
std::string PrivateTemporaryFolder() {
    const std::string folder = QDir::tempPath().toStdString() + "/" +
                               GetProgramInfo().command.str() + "-runtime-" +
                               std::to_string(getuid());
    std::string problem;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        problem = Reason(errno);
    else
        problem = PrivateFolderProblem(folder, true);
    if (problem.empty())
        return folder;
    WarnOnStderr(QStringLiteral("%1 is not a folder of this user's own with mode 0700 (%2); "
                                "files are not handed over to a running instance")
                     .arg(QString::fromStdString(folder), QString::fromStdString(problem)));
    return {};
}

// Where the socket lives: $XDG_RUNTIME_DIR when it is a folder of the user's own that others
// cannot reach, else a folder of the user's own in the temporary folder. "" when there is no
// such place.
std::string DefaultSocketPath() {
    std::string folder = qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString();
    if (!folder.empty() && folder[0] == '/') {
        if (const std::string problem = PrivateFolderProblem(folder, false); !problem.empty()) {
            WarnOnStderr(QStringLiteral("XDG_RUNTIME_DIR %1 is not this user's private folder "
                                        "(%2); files are handed over through a folder in %3 "
                                        "instead")
                             .arg(QString::fromStdString(folder), QString::fromStdString(problem),
                                  QDir::tempPath()));
            folder.clear();
        }
    } else {
        folder.clear();
    }
    if (folder.empty())
        folder = PrivateTemporaryFolder();
    if (folder.empty())
        return {};
    return folder + "/" + GetProgramInfo().command.str() + "-" + std::to_string(getuid());
}

// A socket of the user's listening at path; a socket an ended instance left there is replaced,
// anything else there is not touched. -1 with the reason on failure.
int ListeningSocket(const std::string& path, std::string& problem) {
    sockaddr_un address{};
    const int fd = OpenLocalSocket(path, address);
    if (fd < 0) {
        problem = errno == ENAMETOOLONG ? "the path is too long for a socket" : Reason(errno);
        return -1;
    }
    const auto bind = [&] {
        return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    };
    bool bound = bind();
    if (!bound && errno == EADDRINUSE) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && !S_ISSOCK(info.st_mode)) {
            problem = "something other than a socket is there";
            ::close(fd);
            return -1;
        }
        ::unlink(path.c_str());
        bound = bind();
    }
    // Connecting takes write permission: the user's alone (peers are checked besides).
    if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        problem = Reason(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// The user at the other end of a connected local socket is uid; the kernel vouches for it.
bool PeerIsUser(qintptr descriptor, uid_t uid) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return descriptor >= 0 &&
           getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           length == sizeof credentials && credentials.uid == uid;
}

// Main thread: the answer to a peer, which ends its connection.
void Answer(QLocalSocket* client, char byte) {
    client->write(&byte, 1);
    client->flush();
    client->disconnectFromServer();
}

} // namespace

ShellOpenChannel::ShellOpenChannel() : ShellOpenChannel(DefaultSocketPath(), getuid()) {}

ShellOpenChannel::ShellOpenChannel(const CString& socketPath, uid_t trustedUid)
    : m_socketPath(socketPath), m_trustedUid(trustedUid) {}

ShellOpenChannel::~ShellOpenChannel() {
    m_server.reset();
    if (m_claimFd >= 0)
        ::close(m_claimFd); // lets the claim go
}

bool ShellOpenChannel::Claim() {
    if (m_claimed)
        return true;
    if (m_socketPath.IsEmpty()) {
        // No place to meet other instances: each start serves itself.
        m_claimed = true;
        return true;
    }
    const std::string lockPath = m_socketPath.str() + ".lock";
    // Never through a link, never waiting on a pipe, and only a regular file.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    int error = errno;
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        fd = -1;
        error = EINVAL;
    } else if (fd >= 0 && info.st_uid != getuid()) {
        // Another user's lock says nothing of this user's instances, and its holder would keep
        // every start waiting.
        ::close(fd);
        fd = -1;
        error = EPERM;
    }
    if (fd < 0) {
        WarnOnStderr(QStringLiteral("cannot lock %1: %2; serving anyway")
                         .arg(QString::fromStdString(lockPath),
                              error == EINVAL || error == ELOOP
                                  ? QStringLiteral("not a regular file")
                              : error == EPERM ? QStringLiteral("owned by another user")
                                               : QString::fromLocal8Bit(std::strerror(error))));
        m_claimed = true;
        return true;
    }
    // The lock goes with the process, so a crashed instance leaves no claim behind.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_claimFd = fd;
    m_claimed = true;
    return true;
}

ShellOpenChannel::HandOver ShellOpenChannel::SendToRunningInstance(const CString& path,
                                                                   int timeoutMs) const {
    bool foreign = false;
    return Send(path, timeoutMs, foreign);
}

ShellOpenChannel::HandOver ShellOpenChannel::Send(const CString& path, int timeoutMs,
                                                  bool& foreign) const {
    foreign = false;
    if (std::size_t(path.GetLength()) > kMaxPathBytes || m_socketPath.IsEmpty())
        return HandOver::NoInstance;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(m_socketPath.str()));
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return HandOver::NoInstance;
    if (!PeerIsUser(socket.socketDescriptor(), m_trustedUid)) {
        foreign = true;
        WarnOnStderr(QStringLiteral("%1 belongs to another user; not handing the file over")
                         .arg(QString::fromStdString(m_socketPath.str())));
        return HandOver::NoInstance;
    }
    QByteArray message(4, '\0');
    qToBigEndian(quint32(path.GetLength()), message.data());
    message.append(path.c_str(), path.GetLength());
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return HandOver::NoAnswer;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return HandOver::NoAnswer;
    }
    char answer = 0;
    if (!socket.getChar(&answer))
        return HandOver::NoAnswer;
    return answer == kOpened      ? HandOver::Opened
           : answer == kNotOpened ? HandOver::NotOpened
           : answer == kBusy      ? HandOver::Busy
                                  : HandOver::NoAnswer;
}

ShellOpenChannel::HandOver ShellOpenChannel::ClaimOrHandOver(const CString& path, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (Claim())
            return HandOver::NoInstance;
        // The holder may still be starting: until it listens, nobody answers. Another user's
        // socket is no holder of this user's to wait for.
        bool foreign = false;
        const HandOver result = Send(path, int(deadline.remainingTime()), foreign);
        if (foreign)
            return HandOver::NoInstance;
        if (result != HandOver::NoInstance || deadline.hasExpired())
            return result == HandOver::NoInstance ? HandOver::NoAnswer : result;
        QThread::msleep(kRetryMs);
    }
}

bool ShellOpenChannel::Listen(std::function<bool(const CString&)> onOpen) {
    if (!Claim())
        return false;
    if (m_socketPath.IsEmpty())
        return false; // said when the place was looked for
    const QString name = QString::fromStdString(m_socketPath.str());
    // Without the lock, ask first: listening replaces whatever is at the path, even the
    // socket of a live instance.
    if (m_claimFd < 0) {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(kLivenessProbeMs)) {
            probe.abort();
            return false;
        }
    }
    std::string problem;
    const int fd = ListeningSocket(m_socketPath.str(), problem);
    auto server = std::make_unique<QLocalServer>();
    if (fd >= 0 && !server->listen(qintptr(fd))) {
        problem = server->errorString().toStdString();
        ::close(fd);
    }
    if (!server->isListening()) {
        WarnOnStderr(QStringLiteral("cannot listen on %1: %2")
                         .arg(name, QString::fromLocal8Bit(problem.c_str())));
        // A claim that serves nobody would only keep later starts waiting.
        if (m_claimFd >= 0)
            ::close(m_claimFd);
        m_claimFd = -1;
        m_claimed = false;
        return false;
    }

    m_onOpen = std::move(onOpen);
    QLocalServer* const raw = server.get();
    QObject::connect(raw, &QLocalServer::newConnection, raw, [this, raw] {
        while (QLocalSocket* const client = raw->nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            if (!PeerIsUser(client->socketDescriptor(), m_trustedUid)) {
                client->abort();
                client->deleteLater();
                continue;
            }
            // Beyond the limit a peer gets its answer at once, and costs nothing that lasts.
            if (m_pending >= kMaxPending) {
                Answer(client, kBusy);
                continue;
            }
            ++m_pending;
            QObject::connect(client, &QObject::destroyed, raw, [this] { --m_pending; });
            auto* timeout = new QTimer(client);
            timeout->setSingleShot(true);
            QObject::connect(timeout, &QTimer::timeout, client, [client] {
                client->abort();
                client->deleteLater();
            });
            timeout->start(kClientTimeoutMs);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(
                client, &QLocalSocket::readyRead, client, [this, raw, client, timeout, buffer] {
                    buffer->append(client->readAll());
                    if (buffer->size() < 4)
                        return;
                    const quint32 length = qFromBigEndian<quint32>(buffer->constData());
                    if (length > kMaxPathBytes) {
                        client->abort();
                        client->deleteLater();
                        return;
                    }
                    if (quint32(buffer->size()) < 4 + length)
                        return;
                    const CString path(std::string(buffer->constData() + 4, length));
                    buffer->clear();
                    // The open may take its time (a box may wait for the user).
                    timeout->stop();
                    m_requests.push_back({path, [client = QPointer(client)](char byte) {
                                              if (client)
                                                  Answer(client, byte);
                                          }});
                    // Later, from the event loop: the callback may run a modal loop of its own.
                    QTimer::singleShot(0, raw, [this] { Serve(); });
                });
        }
    });
    m_server = std::move(server);
    return true;
}

void ShellOpenChannel::Serve() {
    // A callback that runs an event loop of its own does not see the next request from within
    // it: that one waits until it has returned.
    if (m_serving)
        return;
    m_serving = true;
    while (!m_requests.empty()) {
        const Request request = std::move(m_requests.front());
        m_requests.pop_front();
        request.answer(m_onOpen(request.path) ? kOpened : kNotOpened);
    }
    m_serving = false;
}
