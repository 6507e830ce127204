#pragma once

#include "platform/CWinApp.h"
#include "platform/Kernel.h"

// The drawing lock: held by every drawing step from its first pixel to its flush.
extern CRITICAL_SECTION g_drawLock;

class CSkelvorApp : public CWinApp {
public:
    CSkelvorApp();
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }
    const MessageMap* GetMessageMap() const override;

    BOOL InitInstance() override;

    void OnAppAbout();
};
