// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "tests/support/ModalDialog.h"

#include "platform/dialogs/CDialog.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

constexpr int kDeadlineMs = 30000;

// A main frame destroyed by an earlier test asked the application's loop to end; until that
// loop has run once more, every modal loop would end at once.
void ClearPendingQuit() {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); }); // not quit(): it closes windows
    QCoreApplication::exec();
}

} // namespace

void Press(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    button->click();
    QCoreApplication::sendPostedEvents();
}

int RunModal(CDialog& dialog, const std::function<void()>& act) {
    ClearPendingQuit();
    QObject context; // no act after this call
    QTimer::singleShot(0, &context, [&act] { act(); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&dialog] {
        ADD_FAILURE() << "the dialog was still open at the deadline";
        dialog.EndDialog(-2);
    });
    guard.start(kDeadlineMs);
    return dialog.DoModal();
}

void WhileModal(const std::function<void()>& start, const std::function<void(QWidget*)>& act) {
    ClearPendingQuit();
    bool acted = false;
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        acted = true;
        act(QApplication::activeModalWidget());
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        ADD_FAILURE() << "the dialog was still open at the deadline";
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    guard.start(kDeadlineMs);
    start();
    EXPECT_TRUE(acted) << "no dialog opened";
}
