// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/shell/RealtimeKit.h"

#include "platform/base/ProgramInfo.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>

#include <algorithm>
#include <atomic>

namespace {

const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");
const QString kInterface = QStringLiteral("org.freedesktop.RealtimeKit1");

// The errors that say the service is not there to answer, as against refusing this request.
bool IsSilence(const QDBusMessage& reply) {
    // A reply that is no error, or an error of another kind such as access denied, ends in the
    // default branch and gives false. The answer decides whether the caller goes quiet, so a plain
    // refusal must not count as silence.
    switch (QDBusError(reply).type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
    case QDBusError::NoServer:
    case QDBusError::NoNetwork:
        return true;
    default:
        // A bus that refuses even to start the service answers with this name.
        return reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    }
}

// Qt keeps its connections by name for the whole process. The counter gives each client a name of
// its own, so that one client's disconnect cannot close the connection of another.
std::string UniqueConnectionName() {
    static std::atomic<int> s_count{0};
    return GetProgramInfo().command.str() + "-realtimekit-" + std::to_string(s_count.fetch_add(1));
}

} // namespace

RealtimeKit::RealtimeKit(std::string busAddress, std::chrono::milliseconds timeout)
    : m_address(std::move(busAddress)), m_timeout(timeout),
      m_connectionName(UniqueConnectionName()) {}

RealtimeKit::~RealtimeKit() {
    // The shared system bus connection never sets m_opened, so it is left open for its other
    // users.
    if (m_opened)
        QDBusConnection::disconnectFromBus(QString::fromStdString(m_connectionName));
}

RealtimeKit& RealtimeKit::System() {
    static RealtimeKit s_system;
    return s_system;
}

bool RealtimeKit::RaiseOnSystemBus(long tid, int nice) {
    return System().MakeThreadHighPriority(tid, nice);
}

void RealtimeKit::Quieten() {
    // Called with m_mutex held, as it changes the state that the mutex guards.
    m_quietUntil = Clock::now() + kQuietPeriod;
    m_minNice.reset(); // a service that comes back may have another limit
    if (m_opened) {
        // A connection that failed stays failed: open a new one next time.
        QDBusConnection::disconnectFromBus(QString::fromStdString(m_connectionName));
        m_opened = false;
    }
}

QDBusConnection RealtimeKit::Bus() {
    if (m_address.empty())
        return QDBusConnection::systemBus();
    const QString name = QString::fromStdString(m_connectionName);
    if (!m_opened) {
        // Set before the outcome is known: a failed connection stays registered under its name
        // too, and Quieten must remove it before connectToBus can try afresh.
        m_opened = true;
        return QDBusConnection::connectToBus(QString::fromStdString(m_address), name);
    }
    return QDBusConnection(name);
}

bool RealtimeKit::ReadMinNiceLevel(QDBusConnection& bus) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kInterface << QStringLiteral("MinNiceLevel");
    const QDBusMessage reply = bus.call(get, QDBus::Block, int(m_timeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        bool ok = false;
        const int level = reply.arguments().first().value<QDBusVariant>().variant().toInt(&ok);
        // INT_MIN makes the std::max in MakeThreadHighPriority pass nice through unchanged. With a
        // level of -11 a request for -15 is sent as -11; with INT_MIN it is sent as -15.
        m_minNice = ok ? level : INT_MIN;
        return true;
    }
    if (IsSilence(reply))
        return false;
    // A service without the property: let it judge each request itself.
    m_minNice = INT_MIN;
    return true;
}

bool RealtimeKit::MakeThreadHighPriority(long tid, int nice) {
    if (!QCoreApplication::instance())
        return false;
    // Held across the blocking calls, so threads that ask together wait in turn. If the first
    // finds no service, those behind it see m_quietUntil and return at once.
    std::lock_guard lock(m_mutex);
    if (Clock::now() < m_quietUntil)
        return false;
    QDBusConnection bus = Bus();
    if (!bus.isConnected()) {
        Quieten();
        return false;
    }
    if (!m_minNice && !ReadMinNiceLevel(bus)) {
        Quieten();
        return false;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, "MakeThreadHighPriority");
    // The casts fix the D-Bus argument types, an unsigned 64-bit thread id and a signed 32-bit
    // nice level; the bus matches a call by its exact signature.
    call << qulonglong(tid) << qint32(std::max(nice, *m_minNice));
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(m_timeout.count()));
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    // After a refusal the connection and the known limit stay, and the next request is sent at
    // once.
    if (IsSilence(reply))
        Quieten();
    return false;
}
