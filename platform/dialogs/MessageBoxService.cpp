// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/dialogs/MessageBoxService.h"

#include "platform/kernel/MainThreadQueue.h"
#include "platform/trace/Trace.h"
#include "platform/windows/CWinApp.h"
#include "platform/windows/CWnd.h"
#include "platform/windows/HeldDelivery.h"
#include "platform/windows/ResourceIcon.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QWidget>

#include <cstdio>
#include <future>
#include <optional>

namespace {

MessageBoxHook g_hook;                      // set on the main thread before workers exist
std::vector<CString>* g_diverted = nullptr; // main thread only

// A title bar holds the window's icon and its buttons beside the title; this is room for them
// with the window managers' usual sizes (the Wayland decoration's three buttons take 72).
constexpr int kTitleBarChrome = 128;

// Main thread: the box at least as wide as its title needs in a title bar, whose font is the
// window manager's; a bold face of the box's font stands in for it.
void KeepTitleWhole(QMessageBox& box, const QString& caption) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont font = box.font();
    font.setBold(true);
    const int width = QFontMetrics(font).horizontalAdvance(caption) + kTitleBarChrome;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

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
    // A fixed-size modal box of its owner: a title bar with the close button alone.
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                       Qt::MSWindowsFixedSizeDialogHint);
    // A box without an owner (before the frame exists) is still the program's.
    if (!parent)
        box.setWindowIcon(ResourceIcon(kMainFrameResource));
    const QString caption = QString::fromStdString(request.caption.str());
    box.setWindowTitle(caption);
    box.setText(text);
    box.setIcon((request.type & MB_ICONEXCLAMATION) ? QMessageBox::Warning : QMessageBox::NoIcon);
    if ((request.type & 0xF) == MB_OKCANCEL)
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    else
        box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    KeepTitleWhole(box, caption); // last: setting the icon lays the box out anew
    return box.exec() == QMessageBox::Cancel ? IDCANCEL : IDOK;
}

// Main thread: the box, in the trace for as long as it was open.
int ShowOnMainThread(const MessageBoxRequest& request) {
    static constexpr trace::Site kBox = trace::Span("message box", "from_worker");
    if (g_diverted && !request.fromWorker) {
        g_diverted->push_back(request.text);
        return IDOK;
    }
    const std::int64_t start = trace::SpanStart();
    const int answer = ShowBox(request);
    trace::SpanEnd(kBox, start, request.fromWorker ? 1 : 0);
    return answer;
}

} // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
    g_hook = std::move(hook);
}

std::vector<CString>* DivertMainThreadBoxes(std::vector<CString>* into) {
    std::vector<CString>* const before = g_diverted;
    g_diverted = into;
    return before;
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
