// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The Qt window of a CDialog: Escape and the close button become its Cancel command.

#include <QDialog>

class CDialog;

class DialogWidget : public QDialog {
public:
    // withSystemMenu: a close button in the caption.
    DialogWidget(CDialog* dialog, QWidget* parent, bool withSystemMenu);
    // Main thread: the dialog is going; no more commands reach it.
    void Detach() { m_dialog = nullptr; }
    // Main thread: closes the window and leaves its modal loop.
    void Finish(int result);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CDialog* m_dialog;
    bool m_finishing = false;
};
