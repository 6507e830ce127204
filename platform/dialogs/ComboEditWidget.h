// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The edit part of a drop-down combo box in a dialog. Qt's combo box picks the list entry that
// equals the typed text when an edit is finished (the focus leaves, or Enter); that is typing,
// not a choice from the list, and this edit says when it happens.

#include <QLineEdit>

class ComboEditWidget : public QLineEdit {
public:
    explicit ComboEditWidget(QWidget* parent) : QLineEdit(parent) {}

    // Main thread: true while an edit is being finished.
    bool Finishing() const { return m_finishing; }

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_finishing = false;
};
