// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/shell/ShellOpenChannel.h"

#include "platform/base/ProgramInfo.h"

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

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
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

QString DefaultSocketPath() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!folder.startsWith(u'/'))
        folder = QDir::tempPath();
    return folder + QStringLiteral("/") + QString::fromStdString(GetProgramInfo().command.str()) +
           QStringLiteral("-") + QString::number(getuid());
}

// The user at the other end of a connected local socket is uid; the kernel vouches for it.
bool PeerIsUser(qintptr descriptor, uid_t uid) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return descriptor >= 0 &&
           getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           length == sizeof credentials && credentials.uid == uid;
}

} // namespace

ShellOpenChannel::ShellOpenChannel()
    : ShellOpenChannel(DefaultSocketPath().toStdString(), getuid()) {}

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
    const std::string lockPath = m_socketPath.str() + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        WarnOnStderr(QStringLiteral("cannot lock %1: %2; serving anyway")
                         .arg(QString::fromStdString(lockPath),
                              QString::fromLocal8Bit(std::strerror(errno))));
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
    if (std::size_t(path.GetLength()) > kMaxPathBytes)
        return HandOver::NoInstance;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(m_socketPath.str()));
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return HandOver::NoInstance;
    if (!PeerIsUser(socket.socketDescriptor(), m_trustedUid)) {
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
                                  : HandOver::NoAnswer;
}

ShellOpenChannel::HandOver ShellOpenChannel::ClaimOrHandOver(const CString& path, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (Claim())
            return HandOver::NoInstance;
        // The holder may still be starting: until it listens, nobody answers.
        const HandOver result = SendToRunningInstance(path, int(deadline.remainingTime()));
        if (result != HandOver::NoInstance || deadline.hasExpired())
            return result == HandOver::NoInstance ? HandOver::NoAnswer : result;
        QThread::msleep(kRetryMs);
    }
}

bool ShellOpenChannel::Listen(std::function<bool(const CString&)> onOpen) {
    if (!Claim())
        return false;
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
    // Whatever is at the path now is left by an instance that has ended.
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name) && server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(name);
        server->listen(name);
    }
    if (!server->isListening()) {
        WarnOnStderr(QStringLiteral("cannot listen on %1: %2").arg(name, server->errorString()));
        // A claim that serves nobody would only keep later starts waiting.
        if (m_claimFd >= 0)
            ::close(m_claimFd);
        m_claimFd = -1;
        m_claimed = false;
        return false;
    }

    QLocalServer* const raw = server.get();
    QObject::connect(raw, &QLocalServer::newConnection, raw, [this, raw, onOpen] {
        while (QLocalSocket* const client = raw->nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            if (!PeerIsUser(client->socketDescriptor(), m_trustedUid)) {
                client->abort();
                client->deleteLater();
                continue;
            }
            auto* timeout = new QTimer(client);
            timeout->setSingleShot(true);
            QObject::connect(timeout, &QTimer::timeout, client, [client] {
                client->abort();
                client->deleteLater();
            });
            timeout->start(kClientTimeoutMs);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(
                client, &QLocalSocket::readyRead, client, [raw, client, timeout, buffer, onOpen] {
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
                    // The open may take its time (an error box waits for the user).
                    timeout->stop();
                    // Later, from the event loop: the callback may run a modal loop of its own.
                    QTimer::singleShot(0, raw, [onOpen, path, client = QPointer(client)] {
                        const char answer = onOpen(path) ? kOpened : kNotOpened;
                        if (!client)
                            return;
                        client->write(&answer, 1);
                        client->flush();
                        client->disconnectFromServer();
                    });
                });
        }
    });
    m_server = std::move(server);
    return true;
}
