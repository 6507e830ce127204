// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The Qt widget of a dialog's group box: a frame whose title sits on its top line, so that the
// controls placed by the template fall inside it as laid out. Its mnemonic moves the focus to the
// next control of the dialog that takes it, as a label's does.

#include <QGroupBox>
#include <QPointer>

class GroupBoxWidget : public QGroupBox {
public:
    GroupBoxWidget(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

    // Main thread: the control that the mnemonic focuses (none: the mnemonic does nothing).
    void SetBuddy(QWidget* buddy) { m_buddy = buddy; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_buddy;
};
