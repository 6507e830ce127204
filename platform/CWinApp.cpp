/*
 * Runs the program around its application object: start-up, the message loop, profile settings,
 * recent files and opening documents. AfxWinMain answers help and version first, then creates
 * QApplication and calls InitInstance, Run and ExitInstance. Menu commands and the parsed command
 * line both open documents through the first template added. Settings and the recent list live in
 * Shell; SetRegistryKey must come before LoadStdProfileSettings, which otherwise has no store to
 * read from.
 */
#include "platform/CWinApp.h"

#include "platform/CCommandLineInfo.h"
#include "platform/CDocTemplate.h"
#include "platform/CDocument.h"
#include "platform/CResourceModule.h"
#include "platform/CWnd.h"
#include "platform/MessageBoxService.h"

#include <QApplication>
#include <QFileDialog>
#include <QSettings>

#include <atomic>
#include <cstdio>

namespace {

// Set by the constructor, so the application object must exist before AfxWinMain looks for it.
std::atomic<CWinApp*> g_app{nullptr};

QString ToQt(const CString& s) {
    return QString::fromStdString(s.str());
}

constexpr const char* kRecentSection = "Recent File List";

} // namespace

// Where the profile settings and the recent-file list live.
class CWinApp::Shell {
public:
    // Null until SetRegistryKey; until then reads give the default and writes return FALSE.
    std::unique_ptr<QSettings> m_settings;
    // Zero keeps AddToRecentFileList from doing anything.
    UINT m_maxRecent = 0;
    std::vector<CString> m_recent;
};

const CRuntimeClass CWinApp::runtimeClass{"CWinApp", nullptr, &CCmdTarget::runtimeClass};

CWinApp::CWinApp(const char* appName)
    : m_pszAppName(appName ? appName : "Skelvor"), m_shell(std::make_unique<Shell>()) {
    g_app.store(this);
}

CWinApp::~CWinApp() {
    CWinApp* self = this;
    // Resets the pointer only if it still names this object, so one constructed later stays
    // registered.
    g_app.compare_exchange_strong(self, nullptr);
}

const MessageMap* CWinApp::GetMessageMap() const {
    static const MessageMap map{CCmdTarget::GetMessageMap(),
                                {MapCommand(ID_APP_EXIT, &CWinApp::OnAppExit)}};
    return &map;
}

CWinApp* AfxGetApp() {
    return g_app.load();
}

CWnd* AfxGetMainWnd() {
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

CString AfxGetAppTitle() {
    CString title = AfxLoadString(AFX_IDS_APP_TITLE);
    // The resource string wins; the name given to the constructor is only the fallback.
    if (title.IsEmpty())
        if (CWinApp* app = AfxGetApp())
            title = app->m_pszAppName;
    return title;
}

int AfxMessageBox(const CString& text, UINT type, UINT) {
    MessageBoxRequest request;
    request.text = text;
    request.type = type;
    // m_pMainWnd is looked up on the main thread only; a box asked for from another thread has no
    // owner.
    request.owner = IsMainThread() ? AfxGetMainWnd() : nullptr;
    return ShowMessageBox(std::move(request));
}

int CWinApp::Run() {
    return QApplication::exec();
}

void CWinApp::SetRegistryKey(const char* key) {
    m_pszRegistryKey = CString(key);
    // Takes the title as it is now. Key and title together choose the settings file, so a change
    // to either makes the program start with empty settings.
    m_pszProfileName = AfxGetAppTitle();
    m_shell->m_settings = std::make_unique<QSettings>(
        QSettings::IniFormat, QSettings::UserScope, ToQt(m_pszRegistryKey), ToQt(m_pszProfileName));
}

void CWinApp::LoadStdProfileSettings(UINT maxRecentFiles) {
    m_shell->m_maxRecent = maxRecentFiles;
    m_shell->m_recent.clear();
    // Entries count from File1. Empty ones are skipped, so a stored File1 and File3 become a list
    // of two.
    for (UINT i = 1; i <= maxRecentFiles; ++i) {
        CString entry;
        entry.Format("File%u", i);
        const CString path = GetProfileString(kRecentSection, entry);
        if (!path.IsEmpty())
            m_shell->m_recent.push_back(path);
    }
}

void CWinApp::AddToRecentFileList(const char* path) {
    if (m_shell->m_maxRecent == 0)
        return;
    auto& recent = m_shell->m_recent;
    const CString p(path);
    // Removing the path first keeps it in the list once and moves it to the front: with a limit of
    // 4, adding c to a, b, c, d gives c, a, b, d. The match is by exact text.
    std::erase(recent, p);
    recent.insert(recent.begin(), p);
    if (recent.size() > m_shell->m_maxRecent)
        recent.resize(m_shell->m_maxRecent);
    // Goes through every slot up to the limit, not just the filled ones: the empty string makes
    // WriteProfileString remove the key, so no entry from a longer list stays behind.
    for (UINT i = 1; i <= m_shell->m_maxRecent; ++i) {
        CString entry;
        entry.Format("File%u", i);
        WriteProfileString(kRecentSection, entry, i <= recent.size() ? recent[i - 1].c_str() : "");
    }
    // Written out at once, so the list does not depend on an orderly exit.
    if (m_shell->m_settings)
        m_shell->m_settings->sync();
}

std::vector<CString> CWinApp::RecentFiles() const {
    return m_shell->m_recent;
}

CString CWinApp::GetProfileString(const char* section, const char* entry,
                                  const char* defaultValue) {
    if (!m_shell->m_settings)
        return CString(defaultValue);
    // QSettings reads the slash as a group separator, so the section becomes a group in the INI
    // file.
    const QString key = QString::fromUtf8(section) + "/" + QString::fromUtf8(entry);
    return CString(
        m_shell->m_settings->value(key, QString::fromUtf8(defaultValue)).toString().toStdString());
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
    if (!m_shell->m_settings)
        return FALSE;
    const QString key = QString::fromUtf8(section) + "/" + QString::fromUtf8(entry);
    // Null and empty both remove the key, so a later read returns its caller's default rather than
    // an empty string.
    if (value && *value)
        m_shell->m_settings->setValue(key, QString::fromUtf8(value));
    else
        m_shell->m_settings->remove(key);
    return TRUE;
}

UINT CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue) {
    bool ok = false;
    // Text that is missing or not a decimal int leaves ok false and selects the default. A stored
    // -1 parses, and comes back as 4294967295.
    const int v = QString::fromStdString(GetProfileString(section, entry).str()).toInt(&ok);
    return UINT(ok ? v : defaultValue);
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int value) {
    CString text;
    text.Format("%d", value);
    return WriteProfileString(section, entry, text);
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate) {
    m_templates.emplace_back(docTemplate);
}

void CWinApp::EnableShellOpen() {}

void CWinApp::RegisterShellFileTypes(BOOL) {}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    std::vector<CString> args;
    const QStringList all = QCoreApplication::arguments();
    // Starts at 1 to skip the program name.
    for (qsizetype i = 1; i < all.size(); ++i)
        args.emplace_back(all[i].toStdString());
    info.Parse(args);
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        OnFileNew();
        // OnFileNew returns nothing, so success is judged by whether a main window now exists.
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
        if (!OpenDocumentFile(info.m_strFileName)) {
            // Exit codes: 1 for a document that did not open, 2 for a usage error, 0 for help and
            // version. FALSE tells the caller not to go on, even where the code is 0.
            m_nExitCode = 1;
            return FALSE;
        }
        return TRUE;
    case CCommandLineInfo::FileNothing:
        return TRUE;
    case CCommandLineInfo::AppHelp:
        std::printf("Usage: skelvor [FILE.skv]\n");
        m_nExitCode = 0;
        return FALSE;
    case CCommandLineInfo::AppVersion:
        std::printf("%s %s\n", AfxGetAppTitle().c_str(), SKELVOR_VERSION);
        m_nExitCode = 0;
        return FALSE;
    case CCommandLineInfo::AppUsageError:
        std::fprintf(stderr, "skelvor: %s\nTry 'skelvor --help' for more information.\n",
                     info.m_strError.c_str());
        m_nExitCode = 2;
        return FALSE;
    }
    return FALSE;
}

CDocument* CWinApp::OpenDocumentFile(const char* path) {
    if (m_templates.empty())
        return nullptr;
    return m_templates.front()->OpenDocumentFile(path);
}

void CWinApp::OnFileNew() {
    // A null path asks the template for a new document instead of a file.
    if (!m_templates.empty())
        m_templates.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
    if (m_templates.empty())
        return;
    CString filter;
    m_templates.front()->GetDocString(filter, CDocTemplate::filterName);
    QWidget* parent = m_pMainWnd ? m_pMainWnd->Widget() : nullptr;
    const QString path =
        QFileDialog::getOpenFileName(parent, QString(), QString(), ToQt(filter) + ";;* (*)");
    // A cancelled dialog returns an empty path.
    if (!path.isEmpty())
        OpenDocumentFile(path.toStdString().c_str());
}

void CWinApp::OnAppExit() {
    // Asks the window to close instead of leaving the loop here, so its own WM_CLOSE handling
    // decides what happens.
    if (m_pMainWnd)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (!app) {
        std::fprintf(stderr, "skelvor: no application object\n");
        return 1;
    }
    // Answers that need no window (--help, --version, a usage error) come before the display.
    {
        // A separate object, so this early look leaves no state behind for the application's own
        // parse.
        CCommandLineInfo early;
        std::vector<CString> args(argv + 1, argv + argc);
        early.Parse(args);
        if (early.m_nShellCommand == CCommandLineInfo::AppHelp ||
            early.m_nShellCommand == CCommandLineInfo::AppVersion) {
            app->ProcessShellCommand(early);
            return app->ExitCode();
        }
    }
    static int s_argc = argc; // QApplication keeps a reference
    QApplication qt(s_argc, argv);
    QApplication::setApplicationName(ToQt(app->m_pszAppName));
    QApplication::setApplicationVersion(SKELVOR_VERSION);
    // On failure the loop never starts, and ExitInstance still supplies the exit code.
    if (!app->InitInstance())
        return app->ExitInstance();
    app->Run();
    return app->ExitInstance();
}
