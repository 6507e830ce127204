// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/dialogs/MessageBoxService.h"

#include "platform/kernel/MainThreadQueue.h"
#include "platform/trace/Trace.h"
#include "platform/windows/CWinApp.h"
#include "platform/windows/CWnd.h"
#include "platform/windows/HeldDelivery.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>
#include <future>
#include <optional>

namespace {

MessageBoxHook g_hook; // set on the main thread before workers exist

// Main thread: shows the box and returns the button that closed it.
int ShowBox(const MessageBoxRequest& request) {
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

// Main thread: the box, in the trace for as long as it was open.
int ShowOnMainThread(const MessageBoxRequest& request) {
    static constexpr trace::Site kBox{"message box", 'X', "from_worker", trace::ArgKind::Int};
    const std::int64_t start = trace::SpanStart();
    const int answer = ShowBox(request);
    trace::SpanEnd(kBox, start, request.fromWorker ? 1 : 0);
    return answer;
}

} // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
    g_hook = std::move(hook);
}

int ShowMessageBox(MessageBoxRequest request) {
    if (request.caption.IsEmpty())
        request.caption = AfxGetAppTitle();
    if (IsMainThread())
        return ShowOnMainThread(request);
    // A worker's box is shown by the main thread, even while it waits for a worker, and the
    // worker waits for the answer.
    request.fromWorker = true;
    std::promise<int> answer;
    std::future<int> answered = answer.get_future();
    if (!RunOnMainThread([&request, &answer] { answer.set_value(ShowOnMainThread(request)); },
                         MainThreadWork::EvenInWaits)) {
        // No main thread takes work: say it where it can be read, and go on as if answered.
        std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
        return IDOK;
    }
    return answered.get();
}
