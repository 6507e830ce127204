// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/windows/CWinApp.h"

#include <memory>

class CThreadsWindow;

class CSkelvorApp : public CWinApp {
public:
    CSkelvorApp();
    ~CSkelvorApp() override;
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }
    const MessageMap* GetMessageMap() const override;

    BOOL InitInstance() override;

    void OnAppAbout();

private:
    // With --watch: the threads window beside the frame, from InitInstance on. Main thread only.
    std::unique_ptr<CThreadsWindow> m_threadsWindow;
};
