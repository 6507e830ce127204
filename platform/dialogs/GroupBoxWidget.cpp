// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/dialogs/GroupBoxWidget.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

bool GroupBoxWidget::event(QEvent* event) {
    // Qt's group box would focus the control inside it that had the focus last, or none.
    if (event->type() == QEvent::Shortcut) {
        if (m_buddy)
            m_buddy->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return QGroupBox::event(event);
}

void GroupBoxWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const int line = metrics.height() / 2;
    // An etched line all round, as a dialog's group box is drawn.
    qDrawShadeRect(&painter, rect().adjusted(0, line, 0, 0), palette(), true, 1, 0);

    const QString text = title();
    if (text.isEmpty())
        return;
    const int indent = metrics.averageCharWidth();
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextSingleLine;
    QRect textRect = metrics.boundingRect(QRect(0, 0, width(), metrics.height()), flags, text);
    textRect.moveTo(indent, 0);
    textRect.adjust(-2, 0, 2, 0);
    painter.fillRect(textRect, palette().window());
    style()->drawItemText(&painter, textRect.adjusted(2, 0, -2, 0), flags, palette(), isEnabled(),
                          text, QPalette::WindowText);
}
