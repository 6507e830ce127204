#include "platform/shell/ShellOpenChannel.h"

#include "platform/shell/AtomicFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kLivenessProbeMs = 500;
constexpr int kStartLockMs = 2000;
// A client that has not sent its whole message by then is dropped.
constexpr int kClientTimeoutMs = 5000;
constexpr char kAck = 'A';

QString DefaultSocketPath() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!folder.startsWith(u'/'))
        folder = QDir::tempPath();
    return folder + QStringLiteral("/skelvor-") + QString::number(getuid());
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

ShellOpenChannel::~ShellOpenChannel() = default;

bool ShellOpenChannel::SendToRunningInstance(const CString& path, int timeoutMs) const {
    if (std::size_t(path.GetLength()) > kMaxPathBytes)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(m_socketPath.str()));
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    if (!PeerIsUser(socket.socketDescriptor(), m_trustedUid)) {
        WarnOnStderr(QStringLiteral("%1 belongs to another user; not handing the file over")
                         .arg(QString::fromStdString(m_socketPath.str())));
        return false;
    }
    QByteArray message(4, '\0');
    qToBigEndian(quint32(path.GetLength()), message.data());
    message.append(path.c_str(), path.GetLength());
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kAck;
}

bool ShellOpenChannel::Listen(std::function<void(const CString&)> onOpen) {
    const QString name = QString::fromStdString(m_socketPath.str());
    // Two instances starting at once must not both decide that nobody listens.
    QLockFile startLock(name + QStringLiteral(".lock"));
    if (!startLock.tryLock(kStartLockMs))
        WarnOnStderr(QStringLiteral("cannot lock %1; listening anyway").arg(startLock.fileName()));

    // Listening with restricted access replaces whatever file is at the path, even the socket
    // of a live instance, so ask first whether somebody answers there.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(kLivenessProbeMs)) {
        if (!PeerIsUser(probe.socketDescriptor(), m_trustedUid))
            WarnOnStderr(QStringLiteral("%1 is held by another user").arg(name));
        probe.abort();
        return false;
    }
    // Nobody answers: nothing there, or the socket of an instance that died without cleaning up.
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name) && server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(name);
        server->listen(name);
    }
    if (!server->isListening()) {
        WarnOnStderr(QStringLiteral("cannot listen on %1: %2").arg(name, server->errorString()));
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
            QTimer::singleShot(kClientTimeoutMs, client, [client] {
                client->abort();
                client->deleteLater();
            });
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(
                client, &QLocalSocket::readyRead, client, [raw, client, buffer, onOpen] {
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
                    client->write(&kAck, 1);
                    client->flush();
                    client->disconnectFromServer();
                    // Later, from the event loop: the callback may run a modal loop of its own,
                    // and the sender should not wait for that.
                    QTimer::singleShot(0, raw, [onOpen, path] { onOpen(path); });
                });
        }
    });
    m_server = std::move(server);
    return true;
}
