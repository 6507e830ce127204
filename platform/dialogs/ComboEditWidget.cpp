// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/dialogs/ComboEditWidget.h"

#include <QKeyEvent>

// Keeps m_finishing true just while QLineEdit handles a focus loss or Return or Enter, so slots
// called from inside that handling can tell typing from choosing.
void ComboEditWidget::focusOutEvent(QFocusEvent* event) {
    m_finishing = true;
    QLineEdit::focusOutEvent(event);
    m_finishing = false;
}

void ComboEditWidget::keyPressEvent(QKeyEvent* event) {
    const bool finishes = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    m_finishing = finishes;
    QLineEdit::keyPressEvent(event);
    m_finishing = false;
}
