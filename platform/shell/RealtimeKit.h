// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A client of the desktop's RealtimeKit service (org.freedesktop.RealtimeKit1 on the system bus),
// which raises a thread of an ordinary user's process where the kernel refuses the raise.

#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QDBusConnection;
class QDBusPendingCall;
class QObject;
class QThread;

class RealtimeKit {
public:
    // How long one call waits for the service's answer.
    static constexpr std::chrono::milliseconds kTimeout{500};
    // After the service did not answer (no bus, no service, no reply in time), how long no
    // further call asks it: a missing service costs the calling thread one timeout at most.
    static constexpr std::chrono::seconds kQuietPeriod{30};
    // How long a request that a call stopped waiting for is still followed: the service may grant
    // it later (a busy service, or its authority, answers late).
    static constexpr std::chrono::minutes kLateAnswerTimeout{5};

    // Called on this client's own answer thread, no lock held, with the thread id of a request
    // whose answer came after MakeThreadHighPriority stopped waiting for it: where the service
    // granted it, it changed that thread's scheduling only then, over whatever was set since.
    using LateAnswer = void (*)(long tid);

    // busAddress: a D-Bus address, or empty for the system bus.
    explicit RealtimeKit(std::string busAddress = {}, std::chrono::milliseconds timeout = kTimeout);
    ~RealtimeKit();
    RealtimeKit(const RealtimeKit&) = delete;
    RealtimeKit& operator=(const RealtimeKit&) = delete;

    // The process's client of the service on the system bus. Any thread.
    static RealtimeKit& System();
    // Any thread. System().MakeThreadHighPriority(tid, nice): the thread priorities' raise
    // service where the kernel refuses a raise.
    static bool RaiseOnSystemBus(long tid, int nice);

    // Any thread, once the QCoreApplication exists (false before). Asks the service to run the
    // thread tid of this process in SCHED_OTHER at nice, or at the service's MinNiceLevel where
    // nice is below it. True once the service has done so; false where it refused, did not
    // answer within the timeout, or is not there. Blocks for at most about the timeout; a request
    // not answered by then is followed further (LateAnswer).
    bool MakeThreadHighPriority(long tid, int nice);

    // Any thread, before the requests it is to hear of: the late answers' handler (none at first).
    void SetLateAnswer(LateAnswer handler) { m_lateAnswer = handler; }

private:
    struct Request;
    using Clock = std::chrono::steady_clock;
    QDBusConnection Bus();
    // Reads m_minNice; false where the service did not answer.
    bool ReadMinNiceLevel(QDBusConnection& bus);
    enum class KeepConnection { No, Yes };
    void Quieten(KeepConnection keep = KeepConnection::No);
    // Under m_mutex: has the answer thread follow pending, the call of request, to its answer.
    void Follow(const QDBusPendingCall& pending, const std::shared_ptr<Request>& request);

    const std::string m_address;
    const std::chrono::milliseconds m_timeout;
    const std::string m_connectionName;
    std::mutex m_mutex;                      // serialises the calls and guards what follows
    std::optional<int> m_minNice;            // read once from the service; INT_MIN: not known
    Clock::time_point m_quietUntil{};        // no call before this
    bool m_opened = false;                   // a connection of our own to m_address exists
    std::unique_ptr<QThread> m_answerThread; // started by the first request
    std::unique_ptr<QObject> m_answers;      // on m_answerThread: the parent of the calls' watchers
    std::atomic<LateAnswer> m_lateAnswer{nullptr};
};
