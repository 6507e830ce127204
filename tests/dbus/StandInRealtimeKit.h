// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A stand-in for the RealtimeKit service on a bus of a test's own: it owns the service's name,
// answers on a thread of its own, and grants, refuses or holds back its answer as the test asks,
// noting every request.

#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QThread>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class StandInRealtimeKit : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.RealtimeKit1")
    Q_PROPERTY(int MinNiceLevel READ MinNiceLevel)

public:
    enum class Mode { Grant, Refuse, Silent };

    // Main thread. Connects to the bus at address and takes the service's name; Ok() says
    // whether that worked.
    StandInRealtimeKit(const std::string& address, int minNiceLevel);
    ~StandInRealtimeKit() override;

    bool Ok() const { return m_ok; }
    void SetMode(Mode mode) { m_mode = mode; }
    // Any thread. The (thread id, nice) of every request so far.
    std::vector<std::pair<qulonglong, int>> Requests() const;
    int MinNiceLevel() const { return m_minNice; }
    // Any thread (one with CAP_SYS_NICE). Grants the requests held back so far (Mode::Silent) as
    // the real service does, late: the thread's nice value first, then the answer.
    void GrantHeld();

public slots:
    void MakeThreadHighPriority(qulonglong thread, int priority);

private:
    const std::string m_connectionName;
    const int m_minNice;
    std::atomic<Mode> m_mode{Mode::Grant};
    bool m_ok = false;
    QThread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::pair<qulonglong, int>> m_requests; // guarded by m_mutex
    std::vector<QDBusMessage> m_unanswered;             // guarded by m_mutex
};
