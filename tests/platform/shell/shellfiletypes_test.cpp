// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/shell/ShellFileTypes.h"

#include "tests/support/QtApp.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

// Checks how a program registers itself and its document type with a Linux desktop: field parsing,
// Exec quoting, the files written below the user's data folder, and when nothing is to be written.
// The fixtures redirect the data folders into a temporary home, run Register for real and then
// judge the files on disk. Later tests add a package's desktop entry in the system data folder,
// whose Exec decides whether the user's folder is left alone. Environment changes have to come
// before the Register call they are meant for.
constexpr const char* kDocString =
    "Skelvor\n\nSkelv\nSkelv ﾌｧｲﾙ (*.skv)\n.skv\nSkelvor.Document\nSkelv Document";

// A file that cannot be opened reads as an empty string, so a missing file shows up as a failed
// comparison or search. Binary mode keeps the bytes exactly as written.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Tells a replaced file from an untouched one: a file created beside the old one and renamed over
// it has another number, while writing in place would keep it. The result is 0 when stat fails.
ino_t Inode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(DocStringTest, SplitsTheSevenFields) {
    const auto doc = ShellFileTypes::DocString::Parse(kDocString);
    EXPECT_EQ(doc.windowTitle.str(), "Skelvor");
    // Two line breaks in a row enclose an empty field, which has to keep its place; if it were
    // skipped, every later field would move up by one.
    EXPECT_EQ(doc.docName.str(), "");
    EXPECT_EQ(doc.fileNewName.str(), "Skelv");
    EXPECT_EQ(doc.filterName.str(), "Skelv ﾌｧｲﾙ (*.skv)");
    EXPECT_EQ(doc.filterExt.str(), ".skv");
    EXPECT_EQ(doc.regFileTypeId.str(), "Skelvor.Document");
    EXPECT_EQ(doc.regFileTypeName.str(), "Skelv Document");
    // A short string leaves the missing fields empty.
    EXPECT_EQ(ShellFileTypes::DocString::Parse("Title\n\nNew").regFileTypeName.str(), "");
}

// The desktop entry reader undoes the string escapes first, then the quoting, then "%%".
struct QuoteCase {
    const char* path;
    // The argument exactly as it stands in the desktop entry, surrounding quotes included.
    const char* exec;
};

class ExecQuotingTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(ExecQuotingTest, QuotesAndEscapes) {
    EXPECT_EQ(ShellFileTypes::QuoteExecArgument(GetParam().path), GetParam().exec);
}

// The expected text applies the reader's steps backwards. A quote mark first becomes \" by
// quoting, then \\" by string escaping; a backslash becomes two and then four; a percent sign is
// doubled. The tab case has a real tab in its path but the two characters \t in its raw expected
// string. Characters such as ; & and ' need nothing more than the surrounding quotes.
INSTANTIATE_TEST_SUITE_P(
    Paths, ExecQuotingTest,
    ::testing::Values(QuoteCase{"/usr/bin/skelvor", R"("/usr/bin/skelvor")"},
                      QuoteCase{"/opt/my games/skelvor", R"("/opt/my games/skelvor")"},
                      QuoteCase{R"(/opt/"q"/skelvor)", R"("/opt/\\"q\\"/skelvor")"},
                      QuoteCase{"/opt/$HOME/skelvor", R"("/opt/\\$HOME/skelvor")"},
                      QuoteCase{"/opt/`id`/skelvor", R"("/opt/\\`id\\`/skelvor")"},
                      QuoteCase{R"(/opt/back\slash)", R"("/opt/back\\\\slash")"},
                      QuoteCase{"/opt/100%/skelvor", R"("/opt/100%%/skelvor")"},
                      QuoteCase{"/opt/%f/skelvor", R"("/opt/%%f/skelvor")"},
                      QuoteCase{"/opt/it's;&|<>~*?#()/x", R"("/opt/it's;&|<>~*?#()/x")"},
                      QuoteCase{"/opt/tab\there", R"("/opt/tab\there")"},
                      QuoteCase{"/opt/ゲーム/skelvor", R"("/opt/ゲーム/skelvor")"}));

class ShellFileTypesTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureQtApp(); }

    ShellFileTypes Make(const std::string& exe = "/usr/games/skelvor") const {
        return ShellFileTypes(ShellFileTypes::DocString::Parse(kDocString), exe);
    }
    std::string Data(const std::string& relative) const { return m_data + relative; }

    // Has to be declared before m_data, whose initialiser calls Path() on it.
    TempHome m_home;
    // Ends in a slash because Data() only appends. A test that points XDG_DATA_HOME elsewhere has
    // to change this too before it uses Data().
    std::string m_data = m_home.Path() + "/data/";
    // Pixel size and file contents. The contents are plain marker text, not real images, so that
    // each written file can be traced back to its entry.
    const ShellFileTypes::IconSet m_appIcons{{16, "png16"}, {256, "png256"}};
    const ShellFileTypes::IconSet m_docIcons{{32, "doc32"}};
};

TEST_F(ShellFileTypesTest, WritesPackageDesktopEntryAndIcons) {
    // %1 and %2 are place markers to QString::arg, so a path used as a template there would come
    // out changed. The space tests the folder name as well.
    m_data = m_home.Path() + "/100%1 da%2ta/";
    TempHome::Set("XDG_DATA_HOME", m_data);
    const ShellFileTypes types = Make();
    EXPECT_EQ(types.GetMimeType().str(), "application/x-skelvor");
    ASSERT_TRUE(types.Register(m_appIcons, m_docIcons));

    const std::string package = ReadFile(Data("mime/packages/skelvor.xml"));
    EXPECT_NE(package.find("<mime-type type=\"application/x-skelvor\">"), std::string::npos);
    EXPECT_NE(package.find("<glob pattern=\"*.skv\"/>"), std::string::npos);
    EXPECT_NE(package.find("<comment>Skelv Document</comment>"), std::string::npos);

    const std::string desktop = ReadFile(Data("applications/skelvor.desktop"));
    // The line break at the end of each text makes sure that the value stops there. Exec is quoted
    // with %f outside the quotes, while TryExec holds the bare path.
    for (const char* line : {"Name=Skelvor\n", "Exec=\"/usr/games/skelvor\" %f\n",
                             "TryExec=/usr/games/skelvor\n", "Icon=skelvor\n", "Terminal=false\n",
                             "Categories=Game;\n", "MimeType=application/x-skelvor;\n"})
        EXPECT_NE(desktop.find(line), std::string::npos) << line;

    EXPECT_EQ(ReadFile(Data("icons/hicolor/16x16/apps/skelvor.png")), "png16");
    EXPECT_EQ(ReadFile(Data("icons/hicolor/256x256/apps/skelvor.png")), "png256");
    // In the icon's file name the slash of the MIME type becomes a hyphen.
    EXPECT_EQ(ReadFile(Data("icons/hicolor/32x32/mimetypes/application-x-skelvor.png")), "doc32");
}

TEST_F(ShellFileTypesTest, RefreshesTheDesktopCachesWhenToolsAreInstalled) {
    if (QStandardPaths::findExecutable("update-mime-database").isEmpty() ||
        QStandardPaths::findExecutable("update-desktop-database").isEmpty())
        GTEST_SKIP() << "shared-mime-info or desktop-file-utils not installed";
    ASSERT_TRUE(Make().Register(m_appIcons, m_docIcons));
    // The test runs neither tool itself and reads their output as soon as Register returns, so
    // Register has to start both and wait for them.
    EXPECT_NE(ReadFile(Data("mime/globs2")).find("*.skv"), std::string::npos);
    EXPECT_NE(
        ReadFile(Data("applications/mimeinfo.cache")).find("application/x-skelvor=skelvor.desktop"),
        std::string::npos);
}

TEST_F(ShellFileTypesTest, SecondRunRewritesNothing) {
    // Each run uses a new object, so the second can only learn from the disk that nothing has
    // changed.
    ASSERT_TRUE(Make().Register(m_appIcons, m_docIcons));
    // The order matters: the checks at the end use index 0 for the MIME package and index 1 for
    // the desktop entry.
    const std::vector<std::string> files{Data("mime/packages/skelvor.xml"),
                                         Data("applications/skelvor.desktop"),
                                         Data("icons/hicolor/16x16/apps/skelvor.png")};
    std::vector<ino_t> before;
    for (const auto& file : files)
        before.push_back(Inode(file));
    ASSERT_TRUE(Make().Register(m_appIcons, m_docIcons));
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(Inode(files[i]), before[i]) << files[i];

    // A moved executable changes the desktop entry, and only that.
    ASSERT_TRUE(Make("/opt/skelvor/bin/skelvor").Register(m_appIcons, m_docIcons));
    EXPECT_NE(Inode(files[1]), before[1]);
    EXPECT_EQ(Inode(files[0]), before[0]);
    EXPECT_NE(ReadFile(files[1]).find("Exec=\"/opt/skelvor/bin/skelvor\" %f"), std::string::npos);
}

TEST_F(ShellFileTypesTest, UnusableDataFolderIsOnlyAWarning) {
    // A regular file where a folder is needed: nothing can be created below it, not even by root,
    // whom plain permission bits would not stop.
    const std::string blocker = m_home.Path() + "/blocker";
    std::ofstream(blocker) << "x";
    TempHome::Set("XDG_DATA_HOME", blocker + "/share");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Make().Register(m_appIcons, m_docIcons));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("warning"), std::string::npos);
}

// Executable paths full of what the Exec key must quote; the written entry has to pass the
// desktop's own validator.
class DesktopEntryValidTest : public ShellFileTypesTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(DesktopEntryValidTest, PassesDesktopFileValidate) {
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-utils not installed";
    const ShellFileTypes types = Make(GetParam());
    // Empty icon sets will do, as only the desktop entry is judged here.
    ASSERT_TRUE(types.Register({}, {}));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(validator, {QString::fromStdString(types.GetDesktopFilePath().str())});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString output = QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    // Silence is required besides exit code 0, so that a remark which leaves the exit code alone
    // fails the test too. Merged channels bring both output streams into this text.
    EXPECT_TRUE(output.trimmed().isEmpty()) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Paths, DesktopEntryValidTest,
                         ::testing::Values("/usr/games/skelvor", "/opt/my games/skelvor",
                                           "/opt/\"q\"/skelvor", "/opt/$HOME/`id`/skelvor",
                                           "/opt/back\\slash/skelvor", "/opt/100%/skelvor",
                                           "/opt/it's;&|<>~*?#()/skelvor", "/opt/ゲーム/skelvor"));

} // namespace

namespace {

// An installed program: the system's data folder holds the package's desktop entry, whose Exec
// names an executable that really exists.
class InstalledProgramTest : public ShellFileTypesTest {
protected:
    void SetUp() override {
        ShellFileTypesTest::SetUp();
        std::filesystem::create_directories(m_bin);
        std::ofstream(m_exe) << "#!/bin/sh\n";
        // A search along PATH accepts only executable files, which the case with a bare program
        // name relies on.
        std::filesystem::permissions(m_exe, std::filesystem::perms::owner_all);
        // An ofstream creates no folders, so Package() needs this one to exist.
        std::filesystem::create_directories(m_home.SystemData() + "/applications");
    }
    // Puts exec into the entry as it is, so the caller supplies any quoting the path needs. A
    // second call replaces the entry.
    void Package(const std::string& exec) const {
        std::ofstream(m_packaged) << "[Desktop Entry]\nType=Application\nName=Skelvor\n"
                                     "GenericName=Multithreaded drawing game\nExec="
                                  << exec << " %f\nIcon=skelvor\nMimeType=application/x-skelvor;\n";
    }

    // The space in the folder name means that the packaged Exec has to be unquoted properly before
    // its path can match.
    std::string m_bin = m_home.Path() + "/usr games";
    std::string m_exe = m_bin + "/skelvor";
    std::string m_packaged = m_home.SystemData() + "/applications/skelvor.desktop";
};

// How the package's entry may name the installed binary, and whether that is this one.
struct ExecCase {
    const char* exec; // %s: the installed binary's folder
    bool onPath;      // that folder on PATH
    bool installed;
};

class InstalledExecTest : public InstalledProgramTest,
                          public ::testing::WithParamInterface<ExecCase> {};

TEST_P(InstalledExecTest, WritesNothingThatHidesThePackagesEntry) {
    const ExecCase& c = GetParam();
    char exec[512];
    // The case's text is the format itself. One without %s ignores the folder argument, so
    // "skelvor" stays "skelvor".
    std::snprintf(exec, sizeof exec, c.exec, m_bin.c_str());
    Package(exec);
    const char* path = std::getenv("PATH");
    // Copied at once, because changing the environment may invalidate the pointer from getenv.
    const std::string savedPath = path ? path : "";
    // The folder goes first, so that its skelvor is found before any other on PATH.
    if (c.onPath)
        TempHome::Set("PATH", m_bin + ":" + savedPath);
    const ShellFileTypes types = Make(m_exe);
    // The package's entry is found in every case, even when its Exec names another program; only
    // IsInstalled tells the cases apart.
    EXPECT_EQ(types.GetInstalledDesktopFilePath().str(), m_packaged);
    EXPECT_EQ(types.IsInstalled(), c.installed);
    EXPECT_TRUE(types.Register(m_appIcons, m_docIcons));
    // Put back only after Register, so that all lookups see the case's PATH, and before later
    // tests, which share this process's environment.
    TempHome::Set("PATH", savedPath);
    // All or nothing: an installed program leaves none of the three files, any other writes all
    // three.
    for (const char* file : {"applications/skelvor.desktop", "mime/packages/skelvor.xml",
                             "icons/hicolor/16x16/apps/skelvor.png"})
        EXPECT_EQ(std::filesystem::exists(Data(file)), !c.installed) << file;
}

// The second case reaches the same binary through "..", so comparing the paths as plain text would
// not be enough.
INSTANTIATE_TEST_SUITE_P(
    Entries, InstalledExecTest,
    ::testing::Values(ExecCase{"\"%s/skelvor\"", false, true},
                      ExecCase{"\"%s/../usr games/skelvor\"", false, true},
                      ExecCase{"skelvor", true, true},
                      // Another program of that name: this one registers itself.
                      ExecCase{"skelvor", false, false},
                      ExecCase{"/nonexistent/skelvor", false, false}, ExecCase{"", false, false}));

TEST_F(InstalledProgramTest, TakesAwayTheEntryAnEarlierBuildLeft) {
    // A run from a build tree registered that binary for the user; its entry hides the package's.
    ASSERT_TRUE(Make(m_home.Path() + "/build/app/skelvor").Register(m_appIcons, m_docIcons));
    const std::string user = Data("applications/skelvor.desktop");
    // Without this the later check for its absence would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(user));

    Package("\"" + m_exe + "\"");
    ASSERT_TRUE(Make(m_exe).Register(m_appIcons, m_docIcons));
    EXPECT_FALSE(std::filesystem::exists(user));
    // The document type the build registered stays: it says the same as the package's.
    EXPECT_TRUE(std::filesystem::exists(Data("mime/packages/skelvor.xml")));
}

// An entry an earlier version wrote, without TryExec, is still recognised as a registration.
TEST_F(InstalledProgramTest, TakesAwayAnEntryWrittenWithoutTryExec) {
    const ShellFileTypes build = Make(m_home.Path() + "/build/app/skelvor");
    ASSERT_TRUE(build.Register({}, {}));
    const std::string user = Data("applications/skelvor.desktop");
    std::string entry = ReadFile(user);
    const auto at = entry.find("TryExec=");
    ASSERT_NE(at, std::string::npos);
    // Cuts the whole line with its line break. With the key at 10 and the break at 20, 20 + 1 - 10
    // = 11 characters go.
    entry.erase(at, entry.find('\n', at) + 1 - at);
    std::ofstream(user, std::ios::trunc) << entry;
    Package("\"" + m_exe + "\"");
    ASSERT_TRUE(Make(m_exe).Register({}, {}));
    EXPECT_FALSE(std::filesystem::exists(user));
}

TEST_F(InstalledProgramTest, KeepsAnEntryTheUserMade) {
    const std::string user = Data("applications/skelvor.desktop");
    // Nothing has registered yet in this test, so the folder has to be made by hand.
    std::filesystem::create_directories(Data("applications"));
    const std::string own =
        "[Desktop Entry]\nType=Application\nName=My Skelvor\nExec=nice skelvor\n";
    std::ofstream(user) << own;
    Package("\"" + m_exe + "\"");
    ASSERT_TRUE(Make(m_exe).Register(m_appIcons, m_docIcons));
    // Compared in full: the user's entry may be neither removed nor altered, although it hides the
    // package's, and Register still reports success.
    EXPECT_EQ(ReadFile(user), own);
}

} // namespace
