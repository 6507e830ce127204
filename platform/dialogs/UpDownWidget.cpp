// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/dialogs/UpDownWidget.h"

#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QToolButton>

#include <algorithm>

// Clicks on the two arrow buttons and the plain Up and Down keys all end in Step, which asks the
// handler and then moves the position. The buttons never take the focus; a press gives it to this
// widget, so the keys work afterwards.
UpDownWidget::UpDownWidget(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    const auto makeButton = [this](Qt::ArrowType arrow, const char* name, int direction) {
        auto* button = new QToolButton(this);
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAccessibleName(QString::fromLatin1(name));
        connect(button, &QToolButton::pressed, this, [this] { setFocus(Qt::MouseFocusReason); });
        connect(button, &QToolButton::clicked, this, [this, direction] { Step(direction); });
        return button;
    };
    m_up = makeButton(Qt::UpArrow, "Up", -1);
    m_down = makeButton(Qt::DownArrow, "Down", +1);
}

void UpDownWidget::Step(int direction) {
    // The default range runs from 100 at the bottom to 0 at the top, so up lowers the position.
    const int delta = direction < 0 ? -1 : 1;
    // Without a handler each step goes ahead. The handler is asked even at an end of the range: at
    // 0, up offers (0, -1), and the clamp then keeps 0.
    if (m_onDelta && !m_onDelta(m_pos, delta))
        return;
    m_pos = std::clamp(m_pos + delta, kTop, kBottom);
}

void UpDownWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier) {
        Step(-1);
        return;
    }
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier) {
        Step(+1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void UpDownWidget::resizeEvent(QResizeEvent*) {
    // A one-pixel rim is left for the focus frame.
    const int w = width() - 2;
    const int half = (height() - 2) / 2;
    m_up->setGeometry(1, 1, w, half);
    // The down button takes the odd pixel: at height 25, half is 11, so up fills rows 1 to 11 and
    // down rows 12 to 23.
    m_down->setGeometry(1, 1 + half, w, height() - 2 - half);
}

void UpDownWidget::paintEvent(QPaintEvent*) {
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

void UpDownWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The frame is painted only while focused, so gaining and losing focus both need a repaint.
    update();
}

void UpDownWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}
