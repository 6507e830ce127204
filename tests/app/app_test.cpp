// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The application shell: the caption that never names the document, the recent-file list across
// two runs, files that cannot be opened, and the command line of the real program.

#include "app/CSkelvorApp.h"
#include "app/CSkelvorDoc.h"
#include "platform/shell/CCommandLineInfo.h"
#include "platform/windows/CDocument.h"
#include "platform/windows/CFrameWnd.h"
#include "platform/windows/CMenu.h"
#include "platform/windows/CSingleDocTemplate.h"
#include "platform/windows/ToolkitTranslations.h"
#include "res/Resource.h"
#include "tests/support/GameFixture.h"
#include "tests/support/QtApp.h"
#include "tests/support/WaitUntil.h"
#include "view/CSkelvorView.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace {

// Checks the application shell from inside and from outside. The AppTest cases drive an
// application object that the fixture sets up, through calls, commands and Qt events, and read the
// result from the caption, the recent-file list, the document's path and the message boxes
// gathered in m_boxes. Calling TearDown and then SetUp within a case stands for a second run. The
// Binary cases start the built program as a child process and judge its exit status and output.
// The two remaining tests bring up Qt themselves, without the fixture.
class AppTest : public GameFixture {
protected:
    // Creates an empty file and returns its full path. The stream is a temporary, so the file is
    // already closed when the next statement runs.
    std::string MakeFile(const char* name) {
        const std::string path = m_dir.filePath(name).toStdString();
        std::ofstream(path) << "";
        return path;
    }
    // Belongs to the test object, not to one run of the application: the files survive a TearDown
    // and SetUp inside a test and go when the object is destroyed.
    QTemporaryDir m_dir;
};

// A menu item is named for assistive tools by its text without the mark of its mnemonic and
// without the tab and the accelerator after it; the menu still shows the accelerator.
TEST_F(AppTest, MenuItemsAreNamedWithoutTheirAcceleratorAndStillShowIt) {
    auto* window = qobject_cast<QMainWindow*>(Frame()->Widget());
    ASSERT_NE(window, nullptr);
    QMenu* help = nullptr;
    // Keeps the last entry that has a submenu. In the menu resource only Help has one.
    for (QAction* action : window->menuBar()->actions())
        if (action->menu())
            help = action->menu();
    ASSERT_NE(help, nullptr);
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(help);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->childCount(), 1);
    EXPECT_EQ(menu->child(0)->text(QAccessible::Name), "About Skelvor");
    const QAction* about = help->actions().at(0);
    // Qt holds the label and the key apart. Joined again with a tab they must give the resource's
    // text, "&About Skelvor\tF1".
    EXPECT_EQ(about->text() + '\t' + about->shortcut().toString(QKeySequence::NativeText),
              "&About Skelvor\tF1");
    // The shortcut only shows the accelerator: F1 runs the command once, from the frame's table.
    EXPECT_EQ(about->shortcutContext(), Qt::WidgetShortcut);
    EXPECT_EQ(Frame()->GetMenu()->GetMenuString(ID_APP_ABOUT), "&About Skelvor\tF1");
}

TEST_F(AppTest, CaptionNeverShowsTheDocumentNameAfterNewOrOpen) {
    Command(ID_FILE_NEW);
    EXPECT_EQ(Caption(), "Skelvor");
    ASSERT_NE(m_app->OpenDocumentFile(MakeFile("field.skv").c_str()), nullptr);
    EXPECT_EQ(Caption(), "Skelvor");
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(AppTest, OpenedFilesJoinTheRecentListMostRecentFirstAcrossRuns) {
    const std::string a = MakeFile("a.skv"), b = MakeFile("b.skv");
    // Opening a a second time must move it to the front, not add it again: a, b, a leaves a, b.
    for (const std::string& path : {a, b, a})
        ASSERT_NE(m_app->OpenDocumentFile(path.c_str()), nullptr);
    const std::vector<CString> first = m_app->RecentFiles();
    // The lower bound makes the indexing below valid; the upper one is the most entries the list
    // may hold.
    ASSERT_GE(first.size(), 2u);
    ASSERT_LE(first.size(), 4u);
    EXPECT_EQ(first[0], a.c_str());
    EXPECT_EQ(first[1], b.c_str());
    EXPECT_EQ(std::count(first.begin(), first.end(), CString(a)), 1);

    // The next run reads the same list.
    TearDown();
    // The first application is gone by now, so an equal list can only come from what it stored.
    SetUp();
    EXPECT_EQ(m_app->RecentFiles(), first);
}

TEST_F(AppTest, ANameThatIsNoUtf8ComesBackFromTheRecentListAndOpens) {
    const std::string path = MakeFile("caf\xe9.skv"); // Latin-1
    ASSERT_NE(m_app->OpenDocumentFile(path.c_str()), nullptr);
    TearDown();
    SetUp();
    ASSERT_FALSE(m_app->RecentFiles().empty());
    const CString entry = m_app->RecentFiles().front();
    EXPECT_EQ(entry, path.c_str());
    EXPECT_NE(m_app->OpenDocumentFile(entry.c_str()), nullptr);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(AppTest, AFileDroppedOntoTheFrameIsOpened) {
    const std::string path = MakeFile("dropped.skv");
    QMimeData data;
    // A file drag carries URLs, so the path goes in as a file URL. The two events below only point
    // to this data, which must outlive both.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QWidget* frame = Frame()->Widget();
    ASSERT_TRUE(frame->acceptDrops());
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent runs the handler before it returns, so the answer can be read on the next line.
    // Under a real drag Qt sends the drop only to a widget that accepted the enter event.
    QCoreApplication::sendEvent(frame, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(frame, &drop);
    EXPECT_EQ(View()->GetDocument()->GetPathName(), path.c_str());
    ASSERT_FALSE(m_app->RecentFiles().empty());
    EXPECT_EQ(m_app->RecentFiles().front(), path.c_str());
    EXPECT_EQ(Caption(), "Skelvor");
}

TEST_F(AppTest, CtrlNStartsANewDocumentThroughTheAcceleratorTable) {
    const std::string path = MakeFile("before-new.skv");
    // Gives the document a path first. Without it the empty path checked at the end would prove
    // nothing, as a new document has none.
    ASSERT_NE(m_app->OpenDocumentFile(path.c_str()), nullptr);
    ASSERT_EQ(View()->GetDocument()->GetPathName(), path.c_str());
    QWidget* frame = Frame()->Widget();
    frame->show();
    frame->activateWindow();
    QApplication::setActiveWindow(frame);
    // The window system activates a window in its own time, so the key has to wait until the frame
    // is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    // The key goes to the view, while the accelerator table belongs to the frame around it, so
    // this also covers the way from one to the other.
    QTest::keyClick(View()->Widget(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(View()->GetDocument()->GetPathName().IsEmpty());
    EXPECT_EQ(Caption(), "Skelvor");
}

TEST_F(AppTest, SavingWritesAnEmptyFileAndOpeningItChangesNothing) {
    const std::string path = m_dir.filePath("saved.skv").toStdString();
    CDocument* doc = View()->GetDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->DoSave(path.c_str()));
    std::ifstream in(path, std::ios::binary);
    // Asked before peek, which sets the end-of-file bit on an empty file and would make good()
    // false.
    EXPECT_TRUE(in.good());
    EXPECT_EQ(in.peek(), std::ifstream::traits_type::eof());
    EXPECT_NE(m_app->OpenDocumentFile(path.c_str()), nullptr);
    EXPECT_EQ(Caption(), "Skelvor");
}

// A save onto a pipe, a link to one or a folder is refused at once with a box that names the
// file, and leaves what is there as it was.
TEST_F(AppTest, ASaveThatCannotBeMadeIsReportedAndKeepsTheOldFile) {
    const std::string fifo = m_dir.filePath("fifo.skv").toStdString();
    // Opening a pipe for writing blocks until someone reads from it, and nobody does here. A save
    // that simply opened the path would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = m_dir.filePath("link.skv").toStdString();
    std::filesystem::create_symlink(fifo, link);
    const std::string folder = m_dir.filePath("folder.skv").toStdString();
    std::filesystem::create_directory(folder);
    CDocument* doc = View()->GetDocument();
    for (const std::string& path : {fifo, link, folder}) {
        // Cleared for each path, so that the count of one below belongs to this save alone.
        m_boxes.clear();
        EXPECT_FALSE(doc->DoSave(path.c_str())) << path;
        ASSERT_EQ(m_boxes.size(), 1u) << path;
        EXPECT_NE(m_boxes[0].text.str().find(path), std::string::npos) << m_boxes[0].text.str();
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    // is_symlink looks at the link itself. It would fail if the save had put a regular file in the
    // link's place, even with the pipe untouched.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(AppTest, AFileThatCannotBeOpenedIsReportedAndOpensNothing) {
    // Two different failures: a path where nothing exists, and a folder that exists but is no
    // document.
    for (const std::string& path :
         {m_dir.filePath("missing.skv").toStdString(), m_dir.path().toStdString()}) {
        m_boxes.clear();
        EXPECT_EQ(m_app->OpenDocumentFile(path.c_str()), nullptr) << path;
        ASSERT_EQ(m_boxes.size(), 1u) << path;
        EXPECT_NE(m_boxes[0].text.str().find(path), std::string::npos) << m_boxes[0].text.str();
        EXPECT_EQ(m_boxes[0].caption, "Skelvor");
    }
}

TEST(ShellCommandTest, AMissingFileOnTheCommandLineEndsStartUpWithAFailure) {
    EnsureQtApp();
    std::vector<MessageBoxRequest> boxes;
    // Records each box and answers OK at once, so that no modal box waits for a user.
    SetMessageBoxHook([&](const MessageBoxRequest& r) {
        boxes.push_back(r);
        return IDOK;
    });
    {
        // The block ends the application while the hook is still set, so a box shown during its
        // destruction would be recorded too.
        CSkelvorApp app;
        app.SetRegistryKey("Tolvane sample Applications");
        app.AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RuntimeClassOf<CSkelvorDoc>(),
                                                  RuntimeClassOf<CFrameWnd>(),
                                                  RuntimeClassOf<CFrameWnd>()));
        CCommandLineInfo info;
        info.Parse(std::vector<CString>{"/nonexistent/dir/none.skv"});
        EXPECT_FALSE(app.ProcessShellCommand(info));
        EXPECT_NE(app.ExitCode(), 0);
        EXPECT_EQ(app.m_pMainWnd, nullptr);
    }
    // The hook refers to the local vector, so it must be removed before the vector goes out of
    // scope.
    SetMessageBoxHook({});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.str().find("/nonexistent/dir/none.skv"), std::string::npos);
}

// One run of the program: its arguments, the exit status, and a piece of text to find in each
// output stream. The pieces are searched for as substrings, so the wording around them may change.
struct CommandLineCase {
    std::vector<const char*> args;
    int exitCode;
    const char* stdoutHas;
    const char* stderrHas;
};

class BinaryCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(BinaryCommandLineTest, AnswersLikeALinuxProgram) {
    const CommandLineCase& c = GetParam();
    QProcess process;
    QStringList args;
    for (const char* a : c.args)
        args << a;
    process.start(SKELVOR_BINARY, args);
    // Allows a minute. The checks below mean something only once the process has ended, so a
    // timeout stops the test here.
    ASSERT_TRUE(process.waitForFinished(60000));
    // Checked along with the exit code because QProcess gives a meaningful code only after a
    // normal exit, not after a crash.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), c.exitCode);
    EXPECT_TRUE(process.readAllStandardOutput().contains(c.stdoutHas));
    EXPECT_TRUE(process.readAllStandardError().contains(c.stderrHas));
}

// A display setting that names nothing gets the program's own message, naming it, and status 1.
struct DisplayCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env; // on top of no display at all
    const char* stderrHas;
};

class BinaryDisplayTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(BinaryDisplayTest, IsSaidAndEndsWithStatus1) {
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removes what could lead the child to the display the tests themselves run on.
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(name);
    // With WAYLAND_DISPLAY unset, a Wayland client falls back to the socket wayland-0 in the
    // runtime folder. A fresh, empty folder makes sure there is none.
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    // Comes after the removal, so a row may set one of the removed variables again.
    for (const auto& [name, value] : GetParam().env)
        env.insert(name, value);
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(SKELVOR_BINARY, {});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QByteArray err = process.readAllStandardError();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << err.constData();
    EXPECT_EQ(process.exitCode(), 1) << err.constData();
    EXPECT_TRUE(err.contains(QByteArray("cannot open a window: ") + GetParam().stderrHas))
        << err.constData();
}

// Each row's name becomes part of the test's name, so names must be unique and hold only letters
// and digits. The long Wayland path has 137 characters, while a Unix socket address on Linux has
// room for 108 bytes.
INSTANTIATE_TEST_SUITE_P(
    Settings, BinaryDisplayTest,
    ::testing::Values(
        DisplayCase{"TcpDisplayNobodyServes",
                    {{"DISPLAY", "localhost:77"}},
                    "cannot connect to the X display \"localhost:77\""},
        DisplayCase{"LocalDisplayWithoutSocket",
                    {{"DISPLAY", ":31999"}},
                    "cannot connect to the X display \":31999\""},
        DisplayCase{"WaylandWithoutCompositor",
                    {{"WAYLAND_DISPLAY", "wayland-nobody"}},
                    "no Wayland compositor at "},
        DisplayCase{"WaylandPathTooLongForASocket",
                    {{"WAYLAND_DISPLAY",
                      "/tmp/a-wayland-display-whose-path-is-longer-than-a-socket-address-holds"
                      "a-wayland-display-whose-path-is-longer-than-a-socket-address-holds"}},
                    "no Wayland display "
                    "\"/tmp/a-wayland-display-whose-path-is-longer-than-a-socket-address-holds"
                    "a-wayland-display-whose-path-is-longer-than-a-socket-address-holds\" "
                    "(WAYLAND_DISPLAY): the path is too long"},
        DisplayCase{
            "XcbWithoutDisplay", {{"QT_QPA_PLATFORM", "xcb"}}, "no X display (DISPLAY is not set)"},
        DisplayCase{"NothingSet", {}, "no display (DISPLAY and WAYLAND_DISPLAY are not set)"}),
    [](const ::testing::TestParamInfo<DisplayCase>& shown) { return shown.param.name; });

// Asked for a trace, the program writes it before its window opens; a TERM signal then writes it
// again, and the summary, before the program ends as the signal ends it.
TEST(BinaryTrace, ATermSignalWritesTheTraceAndTheSummaryFirst) {
    QTemporaryDir dir;
    const QString path = dir.filePath("run.json");
    QProcess process;
    process.start(SKELVOR_BINARY, {"--trace", path, "--stats"});
    ASSERT_TRUE(process.waitForStarted(60000));
    // The file's existence shows that start-up has reached the first write. A signal sent sooner
    // could find the program not yet ready to handle it.
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(path); }));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(60000));
    // QProcess reports a child ended by a signal as CrashExit, so this is the expected end. A
    // program that caught the signal and then called exit would show NormalExit.
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    // Compared in full: no game was started, so the summary has no thread to list.
    EXPECT_EQ(process.readAllStandardOutput(), "no drawing thread ran\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray events = QJsonDocument::fromJson(file.readAll())["traceEvents"].toArray();
    // In the Trace Event Format a thread_name event labels a thread, with the label in its args.
    // If the file did not parse, the array would be empty and this would stay false.
    const bool named = std::any_of(events.begin(), events.end(), [](const QJsonValue& e) {
        return e["name"] == "thread_name" && e["args"]["name"] == "skelvor";
    });
    EXPECT_TRUE(named);
}

// Help and version end with status 0, a command line that cannot be used with 2. Values are given
// both as "--load 2x" and as "--load=257", since the two spellings are split differently. -1 and
// 257 lie just outside the accepted 0 to 256.
INSTANTIATE_TEST_SUITE_P(
    Table, BinaryCommandLineTest,
    ::testing::Values(CommandLineCase{{"--version"}, 0, "Skelvor 1.0.0.1", ""},
                      CommandLineCase{{"--help"}, 0, "Usage: skelvor", ""},
                      CommandLineCase{{"-h"}, 0, "SKELVOR_MIDI_DEVICE", ""},
                      CommandLineCase{{"--bogus"}, 2, "", "--bogus"},
                      CommandLineCase{{"a.skv", "b.skv"}, 2, "", ""},
                      CommandLineCase{{"--help"}, 0, "--cpus LIST", ""},
                      CommandLineCase{{"--help"}, 0, "SKELVOR_TRACE", ""},
                      CommandLineCase{{"--trace"}, 2, "", "needs a value"},
                      CommandLineCase{{"--trace="}, 2, "", "file name"},
                      CommandLineCase{{"--cpus", "1-0"}, 2, "", "backwards"},
                      CommandLineCase{{"--cpus=x"}, 2, "", "list of CPUs"},
                      CommandLineCase{{"--cpus", "1000"}, 2, "", "CPU 1000 is not available"},
                      CommandLineCase{{"--load", "-1"}, 2, "", "'--load'"},
                      CommandLineCase{{"--load=257"}, 2, "", "0 to 256"},
                      CommandLineCase{{"--load", "2x"}, 2, "", "'2x'"}));

// The toolkit's own texts follow the user's language; without a translation for it they stay
// English. The file dialog's labels are the toolkit's, looked up as the dialog looks them up
// (a real QFileDialog starts a file-system thread inside Qt, which ThreadSanitizer cannot see).
TEST(ToolkitTranslations, TheFileDialogSpeaksTheUsersLanguage) {
    EnsureQtApp();
    struct Row {
        const char* locale;
        bool translated;
    };
    for (const Row row : {Row{"ja_JP", true}, Row{"C", false}}) {
        const QString english = QStringLiteral("Look in:");
        QString label, button;
        bool loaded = false;
        {
            // Installed only for this block. The texts are copied out to label and button, so they
            // can be compared after the translations are gone.
            ToolkitTranslations translations;
            loaded = translations.Load(QLocale(QString::fromLatin1(row.locale)));
            label = QCoreApplication::translate("QFileDialog", "Look in:");
            button = QCoreApplication::translate("QPlatformTheme", "Cancel");
        }
        EXPECT_EQ(loaded, row.translated) << row.locale;
        if (row.translated) {
            EXPECT_NE(label, english) << row.locale;
            EXPECT_NE(button, "Cancel") << row.locale;
        } else {
            EXPECT_EQ(label, english) << row.locale;
        }
        // Gone with its owner: the toolkit speaks English again.
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), english);
    }
}

} // namespace
