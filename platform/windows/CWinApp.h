// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The application object: start-up, the message loop, the document templates, profile settings
// and the shell's commands. Exactly one exists.

#include "platform/base/CString.h"
#include "platform/windows/CCmdTarget.h"

#include <memory>
#include <vector>

class CCommandLineInfo;
struct ProgramInfo;
class CDocTemplate;
class CDocument;
class CWnd;

class CWinApp : public CCmdTarget {
public:
    // Main thread, at start-up: program names the application, its title, its texts (see
    // ProgramInfo).
    explicit CWinApp(const ProgramInfo& program);
    ~CWinApp() override;

    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }
    const MessageMap* GetMessageMap() const override;

    // Main thread, once. TRUE runs the message loop; FALSE ends the program with ExitCode().
    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return m_nExitCode; }
    // The message loop; returns when the main window is gone.
    virtual int Run();

    void SetRegistryKey(const char* key);
    void LoadStdProfileSettings(UINT maxRecentFiles = 4);
    void AddDocTemplate(CDocTemplate* docTemplate); // takes ownership
    void EnableShellOpen();
    // Registers the first template's document type with the desktop once the event loop turns
    // (the window is up), or as the program ends if it never runs its loop (a start that hands
    // its file over, or fails): nothing of it is needed for the window.
    void RegisterShellFileTypes(BOOL compatibility = FALSE);
    // Main thread: the registration asked for, now, if it has not been made yet.
    void RegisterShellFileTypesNow();
    void ParseCommandLine(CCommandLineInfo& info);
    // Carries out the parsed command line: a new document, a file opened, or an answer such as
    // --help; FALSE ends the program with ExitCode().
    BOOL ProcessShellCommand(CCommandLineInfo& info);

    virtual CDocument* OpenDocumentFile(const char* path);
    virtual void AddToRecentFileList(const char* path);
    // The recent-file list, most recent first.
    std::vector<CString> RecentFiles() const;

    void OnFileNew();
    void OnFileOpen();
    void OnAppExit();

    int ExitCode() const { return m_nExitCode; }

    CWnd* m_pMainWnd = nullptr;
    CString m_pszAppName;
    CString m_pszRegistryKey;
    CString m_pszProfileName;

private:
    class Shell;
    std::unique_ptr<Shell> m_shell;
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    int m_nExitCode = 0;
};

// The application object, or null. Any thread.
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// The application title (string 57344, else the application's name). Any thread.
CString AfxGetAppTitle();
// Any thread, holding no lock that the main thread may need: a message box captioned with the
// application title, shown on the main thread.
int AfxMessageBox(const CString& text, UINT type = MB_OK, UINT helpId = 0);
// The program's entry: runs the application object's InitInstance and message loop.
int AfxWinMain(int argc, char** argv);
