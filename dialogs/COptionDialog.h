// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The Option dialog: the most globes per game and the priorities of the runner and globe
// threads. The view fills the fields before DoModal and takes them back after IDOK.

#include "platform/dialogs/CDialog.h"

class COptionDialog : public CDialog {
public:
    COptionDialog();

    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }
    const MessageMap* GetMessageMap() const override;

    int m_nRunnerPriority = 0;
    int m_nGlobePriority = 0;
    int m_nGlobes = 0; // most globes per game: the view's m_nMaxGlobes while the dialog is open

    BOOL OnInitDialog() override;
    void OnOK() override;

    // Main thread, the dialog's notifications.
    void OnDeltaPosSpin(NMHDR* header, LRESULT* result);
    void OnSelChangeRunner();
    void OnSelChangeGlobes();
    void OnHelp();

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    // The priority chosen in a list now, or current when nothing is chosen.
    int ChosenPriority(int listId, int current) const;
};
