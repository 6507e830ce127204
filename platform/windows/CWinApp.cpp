// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/CWinApp.h"

#include "platform/base/ProgramInfo.h"

#include "platform/base/CResourceModule.h"
#include "platform/dialogs/GatheredErrorBox.h"
#include "platform/dialogs/MessageBoxService.h"
#include "platform/kernel/MainThreadQueue.h"
#include "platform/shell/AtomicFile.h"
#include "platform/shell/CCommandLineInfo.h"
#include "platform/windows/CDocTemplate.h"
#include "platform/windows/CDocument.h"
#include "platform/windows/CWnd.h"
#include "platform/windows/DisplayCheck.h"
#include "platform/windows/MainThreadEventLoop.h"
#include "platform/windows/ToolkitTranslations.h"

#include "platform/kernel/BusyLoad.h"
#include "platform/kernel/CpuList.h"
#include "platform/kernel/ThreadScheduling.h"
#include "platform/shell/CRecentFileList.h"
#include "platform/shell/CheckDocumentFile.h"
#include "platform/shell/ProfileSettings.h"
#include "platform/shell/RealtimeKit.h"
#include "platform/shell/ShellFileTypes.h"
#include "platform/shell/ShellOpenChannel.h"
#include "platform/trace/TraceSession.h"

#include <QApplication>
#include <QFileDialog>
#include <QSocketNotifier>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::atomic<CWinApp*> g_app{nullptr};

// How long a start with a file waits for the running instance to take it: it may still be
// starting, or busy for a moment.
constexpr int kHandOverMs = 10000;

QString ToQt(const CString& s) {
    return QString::fromStdString(s.str());
}

// The command line as main got it; the program parses its own options and the file from it.
int g_argc = 0;
char** g_argv = nullptr;

// With a trace asked for, an interrupt (Ctrl+C) or a TERM signal first writes the trace and the
// summary on the main thread, then ends the program as the signal would have. The signals are
// caught from the start of tracing; one that comes before the event loop is handled once it runs.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int signal) {
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
}

// Main thread, before QApplication.
void CatchEndSignals() {
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Main thread, once QApplication exists.
void HandleEndSignals(QObject* owner) {
    if (g_signalPipe[0] < 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        unsigned char signal = 0;
        if (read(g_signalPipe[0], &signal, 1) != 1)
            return;
        TraceSession::End(stdout);
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    });
}

// Confines the process to the CPUs asked for, turns tracing on and starts the busy threads, as
// the command line (or, for the trace file, the program's trace variable) says. false, with the
// reason on stderr, when the CPUs cannot be had.
bool StartWatching(const CCommandLineInfo& info, int argc, char** argv,
                   std::unique_ptr<BusyLoad>& load) {
    const ProgramInfo& program = GetProgramInfo();
    if (!info.m_cpus.empty()) {
        std::string error;
        if (!ConfineProcessToCpus(info.m_cpus, error)) {
            std::fprintf(stderr, "%s: option '--cpus': %s\n", program.command.c_str(),
                         error.c_str());
            return false;
        }
    }
    std::string traceFile = info.m_strTraceFile.str();
    const char* fromEnvironment =
        program.traceVariable.IsEmpty() ? nullptr : std::getenv(program.traceVariable.c_str());
    if (traceFile.empty() && fromEnvironment && *fromEnvironment)
        traceFile = fromEnvironment;
    // The live window reads the threads' figures from the trace, kept in memory.
    if (!traceFile.empty() || info.m_bStats || info.m_bWatch) {
        // What the writes of a killed run left beside the file.
        if (!traceFile.empty())
            RemoveStaleTemporaries(traceFile);
        std::string commandLine;
        for (int i = 0; i < argc; ++i)
            commandLine += (i ? " " : "") + std::string(argv[i] ? argv[i] : "");
        TraceSession::Begin(traceFile, info.m_bStats, {{"command_line", commandLine}});
        CatchEndSignals();
        // The toolkit ends the program with exit(1) from its event loop when the connection to
        // the window system breaks: the trace and the summary are still due then.
        std::atexit([] {
            if (IsMainThread())
                TraceSession::End(stdout);
        });
        // Early, so that a file that cannot be written is told before the window opens.
        TraceSession::Flush();
    }
    if (info.m_nLoad > 0) {
        load = std::make_unique<BusyLoad>(info.m_nLoad, program.threadsNeeded);
        if (load->Count() < info.m_nLoad)
            std::fprintf(stderr,
                         "%s: warning: option '--load': started %d of %d busy threads: the "
                         "system refuses more threads, and %s needs some of its own\n",
                         program.command.c_str(), load->Count(), info.m_nLoad,
                         program.threadsNeededBy.c_str());
    }
    return true;
}

ShellFileTypes::IconSet IconSetOf(UINT id) {
    ShellFileTypes::IconSet set;
    const CResourceModule* module = AfxGetResourceHandle();
    if (const auto* icons = module ? module->FindIcon(id) : nullptr)
        for (const auto& [size, png] : *icons)
            set[size] = std::string(reinterpret_cast<const char*>(png.data()), png.size());
    return set;
}

} // namespace

// The shell side of the application: profile settings, the recent-file list and the channel
// that hands files to the instance that already runs.
class CWinApp::Shell {
public:
    std::unique_ptr<ProfileSettings> m_profile;
    std::unique_ptr<CRecentFileList> m_recent;
    // The error boxes of files that other starts hand over, one at a time; it outlives the
    // channel, whose callback uses it.
    std::unique_ptr<GatheredErrorBox> m_handOverErrors;
    std::unique_ptr<ShellOpenChannel> m_channel;
    // The file-type registration asked for and not yet made; shared with the task that makes it
    // as the event loop turns, which finds it gone with the application object.
    std::shared_ptr<std::function<void()>> m_registration;
};

const CRuntimeClass CWinApp::runtimeClass{"CWinApp", nullptr, &CCmdTarget::runtimeClass};

CWinApp::CWinApp(const ProgramInfo& program)
    : m_pszAppName(program.name), m_shell(std::make_unique<Shell>()) {
    SetProgramInfo(program);
    g_app.store(this);
}

CWinApp::~CWinApp() {
    CWinApp* self = this;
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
    if (title.IsEmpty())
        if (CWinApp* app = AfxGetApp())
            title = app->m_pszAppName;
    return title;
}

int AfxMessageBox(const CString& text, UINT type, UINT) {
    MessageBoxRequest request;
    request.text = text;
    request.type = type;
    request.owner = IsMainThread() ? AfxGetMainWnd() : nullptr;
    return ShowMessageBox(std::move(request));
}

int CWinApp::Run() {
    return QApplication::exec();
}

void CWinApp::SetRegistryKey(const char* key) {
    m_pszRegistryKey = CString(key);
    m_pszProfileName = AfxGetAppTitle();
    m_shell->m_profile = std::make_unique<ProfileSettings>(m_pszRegistryKey, m_pszProfileName);
}

void CWinApp::LoadStdProfileSettings(UINT maxRecentFiles) {
    m_shell->m_recent.reset();
    if (!m_shell->m_profile || maxRecentFiles == 0)
        return;
    m_shell->m_recent = std::make_unique<CRecentFileList>(*m_shell->m_profile, int(maxRecentFiles));
    m_shell->m_recent->ReadList();
}

void CWinApp::AddToRecentFileList(const char* path) {
    if (!m_shell->m_recent)
        return;
    m_shell->m_recent->Add(CString(path));
    m_shell->m_recent->WriteList();
}

std::vector<CString> CWinApp::RecentFiles() const {
    std::vector<CString> files;
    if (m_shell->m_recent)
        for (int i = 0; i < m_shell->m_recent->GetSize(); ++i)
            if (!(*m_shell->m_recent)[i].IsEmpty())
                files.push_back((*m_shell->m_recent)[i]);
    return files;
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate) {
    m_templates.emplace_back(docTemplate);
}

void CWinApp::EnableShellOpen() {
    m_shell->m_channel = std::make_unique<ShellOpenChannel>();
}

void CWinApp::RegisterShellFileTypes(BOOL) {
    if (m_templates.empty())
        return;
    const CString docString = AfxLoadString(m_templates.front()->ResourceId());
    const CString exe(QCoreApplication::applicationFilePath().toStdString());
    // Comparing the files on every start took 0.6 ms before the window, and a first start's
    // writes and desktop tools 100 ms.
    m_shell->m_registration = std::make_shared<std::function<void()>>(
        [docString, exe, appIcons = IconSetOf(128), docIcons = IconSetOf(129)] {
            ShellFileTypes types(ShellFileTypes::DocString::Parse(docString), exe);
            types.Register(appIcons, docIcons);
        });
    RunOnceTheEventLoopTurns(
        [registration = std::weak_ptr<std::function<void()>>(m_shell->m_registration)] {
            if (const auto pending = registration.lock(); pending && *pending)
                std::exchange(*pending, nullptr)();
        });
}

void CWinApp::RegisterShellFileTypesNow() {
    if (m_shell->m_registration && *m_shell->m_registration)
        std::exchange(*m_shell->m_registration, nullptr)();
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
    if (g_argv) {
        info.Parse(g_argc, g_argv);
        return;
    }
    std::vector<CString> args;
    const QStringList all = QCoreApplication::arguments();
    for (qsizetype i = 1; i < all.size(); ++i)
        args.emplace_back(all[i].toStdString());
    info.Parse(args);
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        OnFileNew();
        if (!m_pMainWnd) {
            m_nExitCode = 1;
            return FALSE;
        }
        break;
    case CCommandLineInfo::FileOpen: {
        CString error;
        if (!CheckDocumentFile(info.m_strFileName, error)) {
            AfxMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
            m_nExitCode = 1;
            return FALSE;
        }
        // The instance that already runs takes the file, and this one only passes on whether
        // it could be opened.
        if (m_shell->m_channel) {
            switch (m_shell->m_channel->ClaimOrHandOver(info.m_strFileName, kHandOverMs)) {
            case ShellOpenChannel::HandOver::NoInstance:
                break;
            case ShellOpenChannel::HandOver::Opened:
                m_nExitCode = 0;
                return FALSE;
            case ShellOpenChannel::HandOver::NotOpened:
                m_nExitCode = 1;
                return FALSE;
            case ShellOpenChannel::HandOver::Busy:
                std::fprintf(stderr, "%s: the running instance is busy; %s was not opened\n",
                             GetProgramInfo().command.c_str(), info.m_strFileName.c_str());
                m_nExitCode = 1;
                return FALSE;
            case ShellOpenChannel::HandOver::NoAnswer:
                std::fprintf(stderr,
                             "%s: the running instance did not answer; %s may not be open\n",
                             GetProgramInfo().command.c_str(), info.m_strFileName.c_str());
                m_nExitCode = 1;
                return FALSE;
            }
        }
        if (!OpenDocumentFile(info.m_strFileName)) {
            m_nExitCode = 1;
            return FALSE;
        }
        break;
    }
    case CCommandLineInfo::FileNothing:
        return TRUE;
    case CCommandLineInfo::AppHelp:
    case CCommandLineInfo::AppVersion:
    case CCommandLineInfo::AppUsageError:
        m_nExitCode = info.PrintInformation(stdout, stderr);
        return FALSE;
    }
    if (m_shell->m_channel) {
        m_shell->m_handOverErrors = std::make_unique<GatheredErrorBox>();
        m_shell->m_channel->Listen([this](const CString& path) {
            // Any process of the user may hand files over, as many as it likes: their error
            // boxes come one at a time, and the peer's answer does not wait for the box.
            if (!m_shell->m_handOverErrors->Run([&] { return OpenDocumentFile(path) != nullptr; }))
                return false;
            if (m_pMainWnd && m_pMainWnd->Widget()) {
                m_pMainWnd->Widget()->raise();
                m_pMainWnd->Widget()->activateWindow();
            }
            return true;
        });
    }
    return TRUE;
}

CDocument* CWinApp::OpenDocumentFile(const char* path) {
    if (m_templates.empty())
        return nullptr;
    return m_templates.front()->OpenDocumentFile(path);
}

void CWinApp::OnFileNew() {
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
    if (!path.isEmpty())
        OpenDocumentFile(path.toStdString().c_str());
}

void CWinApp::OnAppExit() {
    if (m_pMainWnd)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

int AfxWinMain(int argc, char** argv) {
    CWinApp* app = AfxGetApp();
    if (!app) {
        std::fprintf(stderr, "%s: no application object\n", argc > 0 ? argv[0] : "");
        return 1;
    }
    // Answers that need no window (--help, --version, a usage error) come before the display.
    CCommandLineInfo early;
    early.Parse(argc, argv);
    if (early.AnswersOnly()) {
        app->ProcessShellCommand(early);
        return app->ExitCode();
    }
    // The ways to watch the threads, before any thread of the program's own starts.
    std::unique_ptr<BusyLoad> load;
    if (!StartWatching(early, argc, argv, load))
        return 2;
    // Without a display Qt would abort with a core dump; say what is wrong instead.
    const auto unset = [](const char* name) {
        const char* value = std::getenv(name);
        return !value || !*value;
    };
    const std::string platformOption = early.ToolkitValue("-platform").str();
    const std::string displayOption = early.ToolkitValue("-display").str();
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM") &&
        platformOption.empty() && displayOption.empty()) {
        std::fprintf(stderr,
                     "%s: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not "
                     "set)\n",
                     GetProgramInfo().command.c_str());
        return 1;
    }
    if (std::string reason; !CanOpenWindow(platformOption, displayOption, reason)) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", GetProgramInfo().command.c_str(),
                     reason.c_str());
        return 1;
    }
    // Where limits.conf raised only the hard limit, the drawing threads' levels may use it; a
    // raise that the kernel still refuses is asked of the desktop's RealtimeKit, whose late grant
    // gives way to the level asked since.
    ThreadScheduling::RaiseNiceLimit();
    ThreadScheduling::SetRaiseService(&RealtimeKit::RaiseOnSystemBus);
    RealtimeKit::System().SetLateAnswer(&ThreadScheduling::ApplyLastAsked);
    // Qt gets the program's name and the toolkit options, each value an argument of its own; it
    // keeps references to the count and the strings for as long as it runs.
    static std::vector<std::string> s_qtArguments{argc > 0 && argv[0] ? argv[0] : ""};
    for (const CString& argument : early.m_toolkitArguments)
        s_qtArguments.push_back(argument.str());
    static std::vector<char*> s_qtArgv;
    for (std::string& argument : s_qtArguments)
        s_qtArgv.push_back(argument.data());
    s_qtArgv.push_back(nullptr);
    static int s_qtArgc = static_cast<int>(s_qtArguments.size());
    QApplication qt(s_qtArgc, s_qtArgv.data());
    InstallMainThreadQueue();
    g_argc = argc;
    g_argv = argv;
    QApplication::setApplicationName(ToQt(app->m_pszAppName));
    QApplication::setApplicationVersion(ToQt(GetProgramInfo().version));
    ToolkitTranslations translations;
    translations.Load(QLocale());
    HandleEndSignals(&qt);
    if (!app->InitInstance()) {
        app->RegisterShellFileTypesNow();
        TraceSession::End(stdout);
        return app->ExitInstance();
    }
    app->Run();
    app->RegisterShellFileTypesNow();
    const int code = app->ExitInstance();
    TraceSession::End(stdout);
    return code;
}
