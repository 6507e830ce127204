// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/windows/CWinApp.h"

// Declares the application object, which adds its own start-up sequence, command routing and About
// command to what CWinApp provides.
class CSkelvorApp : public CWinApp {
public:
    CSkelvorApp();
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }
    const MessageMap* GetMessageMap() const override;

    BOOL InitInstance() override;

    void OnAppAbout();
};
