// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The Qt widget of an up-down control: two arrow buttons stacked, and the Up and Down keys while
// it has the focus. With its default range (100 down to 0) the up arrow steps by -1 and the
// down arrow by +1. Every step is offered to the owner first, which may refuse the move.

#include <QWidget>

#include <functional>

class QToolButton;

class UpDownWidget : public QWidget {
public:
    explicit UpDownWidget(QWidget* parent);

    // Main thread: asked with the position and the step before the position moves; true lets
    // it move.
    void SetDeltaHandler(std::function<bool(int pos, int delta)> handler) {
        m_onDelta = std::move(handler);
    }
    // Main thread: one step as the arrows and keys make it (-1 up, +1 down).
    void Step(int direction);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    std::function<bool(int, int)> m_onDelta;
    static constexpr int kTop = 0; // the default range
    static constexpr int kBottom = 100;
    int m_pos = 0;
};
