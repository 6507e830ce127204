// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "tests/dbus/StandInRealtimeKit.h"

#include <QDBusConnection>
#include <QDBusError>

#include <atomic>
#include <sys/resource.h>

namespace {

// Plays the RealtimeKit service for a test. The constructor puts the object on a bus, each request
// reaches MakeThreadHighPriority on the object's own thread, and the mode decides whether it is
// answered, refused or kept for GrantHeld, which the test calls from another thread. The mutex
// guards both lists between these threads. A process-wide counter gives each object its own
// connection name, since Qt finds connections by name.
std::string UniqueName() {
    static std::atomic<int> s_count{0};
    return "stand-in-realtimekit-" + std::to_string(s_count.fetch_add(1));
}

} // namespace

StandInRealtimeKit::StandInRealtimeKit(const std::string& address, int minNiceLevel)
    : m_connectionName(UniqueName()), m_minNice(minNiceLevel) {
    m_thread.start();
    // Makes Qt deliver the calls on m_thread, so a test thread that blocks while waiting for a
    // reply can still get one.
    moveToThread(&m_thread);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address),
                                                        QString::fromStdString(m_connectionName));
    m_ok = bus.isConnected() &&
           bus.registerObject(QStringLiteral("/org/freedesktop/RealtimeKit1"), this,
                              QDBusConnection::ExportAllSlots |
                                  QDBusConnection::ExportAllProperties) &&
           bus.registerService(QStringLiteral("org.freedesktop.RealtimeKit1"));
}

StandInRealtimeKit::~StandInRealtimeKit() {
    QDBusConnection::disconnectFromBus(QString::fromStdString(m_connectionName));
    m_thread.quit();
    m_thread.wait();
}

std::vector<std::pair<qulonglong, int>> StandInRealtimeKit::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Runs on m_thread.
void StandInRealtimeKit::MakeThreadHighPriority(qulonglong thread, int priority) {
    std::lock_guard lock(m_mutex);
    m_requests.emplace_back(thread, priority);
    switch (m_mode.load()) {
    case Mode::Grant:
        return;
    case Mode::Refuse:
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Operation not permitted"));
        return;
    case Mode::Silent:
        // Stops Qt from sending the empty reply it otherwise sends when the slot returns.
        setDelayedReply(true);
        m_unanswered.push_back(message());
        return;
    }
}

void StandInRealtimeKit::GrantHeld() {
    std::vector<QDBusMessage> held;
    {
        std::lock_guard lock(m_mutex);
        // Taken out under the lock and answered outside it, so each request is answered once and
        // new ones need not wait.
        held.swap(m_unanswered);
    }
    QDBusConnection bus(QString::fromStdString(m_connectionName));
    for (const QDBusMessage& request : held) {
        const QList<QVariant> arguments = request.arguments();
        setpriority(PRIO_PROCESS, id_t(arguments.at(0).toULongLong()), arguments.at(1).toInt());
        bus.send(request.createReply());
    }
}
