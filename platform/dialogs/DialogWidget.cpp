// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/dialogs/DialogWidget.h"

#include "platform/dialogs/CDialog.h"

#include <QCloseEvent>

// A user's close runs from closeEvent to reject, which sends the dialog a Cancel click and leaves
// the window open; it closes through Finish.
DialogWidget::DialogWidget(CDialog* dialog, QWidget* parent, bool withSystemMenu)
    : QDialog(parent), m_dialog(dialog) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::MSWindowsFixedSizeDialogHint;
    if (withSystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
}

void DialogWidget::Finish(int result) {
    // Set around done() so that a close event arriving meanwhile is accepted instead of being
    // ignored and sent on as another Cancel.
    m_finishing = true;
    done(result);
    m_finishing = false;
}

void DialogWidget::reject() {
    if (m_dialog && !m_finishing)
        m_dialog->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(IDCANCEL), WORD(BN_CLICKED)), 0);
}

void DialogWidget::closeEvent(QCloseEvent* event) {
    if (m_finishing || !m_dialog) {
        event->accept();
        return;
    }
    event->ignore();
    reject();
}
