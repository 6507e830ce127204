#include "platform/dialogs/MessageBoxService.h"

#include "platform/kernel/KernelObject.h"
#include "platform/windows/CWinApp.h"
#include "platform/windows/CWnd.h"
#include "platform/windows/HeldDelivery.h"
#include "platform/windows/MainThreadQueue.h"
#include "platform/trace/Trace.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QWidget>

#include <deque>
#include <future>
#include <mutex>
#include <optional>

namespace {

MessageBoxHook g_hook; // set on the main thread before workers exist

struct PendingBox {
    MessageBoxRequest request;
    std::promise<int> answer;
};

std::mutex g_pendingMutex;
std::deque<PendingBox*> g_pending; // guarded by g_pendingMutex

int ShowOnMainThread(const MessageBoxRequest& request);

// Main thread: the box shown, and for how long, in the trace.
int ShowOnMainThreadTraced(const MessageBoxRequest& request) {
    static constexpr trace::Site kBox{"message box", 'X', "from_worker", trace::ArgKind::Int};
    const std::int64_t start = trace::SpanStart();
    const int answer = ShowOnMainThread(request);
    trace::SpanEnd(kBox, start, request.fromWorker ? 1 : 0);
    return answer;
}

int ShowOnMainThread(const MessageBoxRequest& request) {
    // A worker's box holds the program's own messages: the main thread may be waiting for that
    // worker, and a handler run from the box's event loop could wait for it too.
    std::optional<DeliveryHold> hold;
    if (request.fromWorker)
        hold.emplace();
    if (g_hook)
        return g_hook(request);
    QString text = QString::fromStdString(request.text.str());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Over an open modal dialog the box belongs to the dialog, so it stays in front of it.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent && request.owner)
        parent = request.owner->Widget();
    if (!parent)
        parent = QApplication::activeWindow();
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromStdString(request.caption.str()));
    box.setText(text);
    box.setIcon((request.type & MB_ICONEXCLAMATION) ? QMessageBox::Warning : QMessageBox::NoIcon);
    if ((request.type & 0xF) == MB_OKCANCEL)
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    else
        box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Cancel ? IDCANCEL : IDOK;
}

bool HasPendingBoxes() {
    std::lock_guard lock(g_pendingMutex);
    return !g_pending.empty();
}

// A main thread blocked in a wait serves the workers' boxes, so a worker showing one can finish
// while the main thread waits for it to end.
const bool g_pumpInstalled =
    (SetMainThreadPump({&IsMainThread, &HasPendingBoxes, [] { ServePendingMessageBoxes(); }}),
     true);

} // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
    g_hook = std::move(hook);
}

bool IsMainThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

bool ServePendingMessageBoxes() {
    bool served = false;
    for (;;) {
        PendingBox* box = nullptr;
        {
            std::lock_guard lock(g_pendingMutex);
            if (g_pending.empty())
                return served;
            box = g_pending.front();
            g_pending.pop_front();
        }
        box->answer.set_value(ShowOnMainThreadTraced(box->request));
        served = true;
    }
}

int ShowMessageBox(MessageBoxRequest request) {
    if (request.caption.IsEmpty())
        request.caption = AfxGetAppTitle();
    if (IsMainThread())
        return ShowOnMainThreadTraced(request);
    request.fromWorker = true;
    PendingBox box{std::move(request), {}};
    std::future<int> answer = box.answer.get_future();
    {
        std::lock_guard lock(g_pendingMutex);
        g_pending.push_back(&box);
    }
    if (!RunOnMainThread([] { ServePendingMessageBoxes(); }))
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { ServePendingMessageBoxes(); }, Qt::QueuedConnection);
    NotifyMainThreadWaiters();
    return answer.get();
}
