// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "app/CSkelvorApp.h"

#include "app/CMainFrame.h"
#include "app/CSkelvorDoc.h"
#include "app/CThreadsWindow.h"
#include "dialogs/CAboutBox.h"
#include "platform/shell/CCommandLineInfo.h"
#include "platform/trace/TraceSession.h"
#include "platform/windows/CSingleDocTemplate.h"
#include "res/Resource.h"
#include "res/SkelvorProgram.h"
#include "res/SkelvorResources.h"
#include "threads/DrawLock.h"
#include "view/CSkelvorView.h"
#include "view/ThreadStats.h"

// Starts the application: the constructor sets up resources and the trace summary, then
// InitInstance prepares the settings, the drawing lock and the document template, processes the
// command line and shows the frame. The order matters: everything after ProcessShellCommand uses
// m_pMainWnd, which must be set by then. Menu commands arrive through the message map, chained to
// that of CWinApp.
const CRuntimeClass CSkelvorApp::runtimeClass{"CSkelvorApp", nullptr, &CWinApp::runtimeClass};

CSkelvorApp::CSkelvorApp() : CWinApp(SkelvorProgram()) {
    AfxSetResourceHandle(&SkelvorResources());
    TraceSession::SetSummary(&ThreadStats::Text);
}

// Defined here, where CThreadsWindow is a complete type: the header only declares it, and
// unique_ptr needs the whole type to delete it.
CSkelvorApp::~CSkelvorApp() = default;

const MessageMap* CSkelvorApp::GetMessageMap() const {
    static const MessageMap map{CWinApp::GetMessageMap(),
                                {
                                    MapCommand(ID_APP_ABOUT, &CSkelvorApp::OnAppAbout),
                                    MapCommand(ID_FILE_NEW, &CWinApp::OnFileNew),
                                    MapCommand(ID_FILE_OPEN, &CWinApp::OnFileOpen),
                                }};
    return &map;
}

BOOL CSkelvorApp::InitInstance() {
    SetRegistryKey("Tolvane sample Applications");
    LoadStdProfileSettings(4);
    // Initialized before the command line is processed, since a critical section must exist before
    // a thread enters it.
    InitializeCriticalSection(&g_drawLock);

    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RuntimeClassOf<CSkelvorDoc>(),
                                          RuntimeClassOf<CMainFrame>(),
                                          RuntimeClassOf<CSkelvorView>()));

    EnableShellOpen();
    RegisterShellFileTypes(TRUE);

    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (!ProcessShellCommand(cmdInfo))
        return FALSE;

    m_pMainWnd->ShowWindow(SW_SHOW);
    m_pMainWnd->UpdateWindow();
    m_pMainWnd->DragAcceptFiles(TRUE);
    // Comes last because it takes the main window as owner; without the flag m_threadsWindow stays
    // null.
    if (cmdInfo.m_bWatch)
        m_threadsWindow = std::make_unique<CThreadsWindow>(m_pMainWnd);
    return TRUE;
}

void CSkelvorApp::OnAppAbout() {
    CAboutBox aboutDlg;
    aboutDlg.DoModal();
}
