// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The About box: the program's name, its maker and the warning about high priorities.

#include "platform/dialogs/CDialog.h"

class CAboutBox : public CDialog {
public:
    CAboutBox();

    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }
};
