/*
 * Checks how the program registers its document type with a Linux desktop: a document string is
 * split into fields, and these, together with an executable path, yield a MIME package, a desktop
 * entry and icon files below the XDG data folder. The tests that register work in a temporary home
 * and read the written files back as text, or compare inode numbers to see whether a file was
 * replaced. Checks that depend on desktop tools are skipped where those are not installed. The
 * data folder variable has to be set before the registering object is built.
 */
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

// Line breaks separate the seven fields. The second is empty, hence the two breaks in a row.
constexpr const char* kDocString =
    "Skelvor\n\nSkelv\nSkelv ﾌｧｲﾙ (*.skv)\n.skv\nSkelvor.Document\nSkelv Document";

// Gives an empty string when the file cannot be opened, so a missing file shows up as a failed
// comparison or search in the caller.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file that is replaced by a new one gets another inode number, while one left alone keeps it.
// Gives 0 when the file does not exist.
ino_t Inode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The empty second field must keep its place, or every later field would move up by one.
TEST(DocStringTest, SplitsTheSevenFields) {
    const auto doc = ShellFileTypes::DocString::Parse(kDocString);
    EXPECT_EQ(doc.windowTitle.str(), "Skelvor");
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
    // The text as it stands in the file, with the surrounding quotes.
    const char* exec;
};

class ExecQuotingTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(ExecQuotingTest, QuotesAndEscapes) {
    EXPECT_EQ(ShellFileTypes::QuoteExecArgument(GetParam().path), GetParam().exec);
}

// For a path with a double quote, quoting puts one backslash before it and the string escape
// doubles that, so two are written. A backslash becomes two, then four. A percent sign is only
// doubled. The tab case passes a real tab character and expects a backslash and the letter t, as
// the expected side is a raw string. The shell characters in the "it's" case need nothing beyond
// the quotes.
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

    // The executable path is only text for the Exec line here; the tests create no file there.
    ShellFileTypes Make(const std::string& exe = "/usr/games/skelvor") const {
        return ShellFileTypes(ShellFileTypes::DocString::Parse(kDocString), exe);
    }
    std::string Data(const std::string& relative) const { return m_data + relative; }

    TempHome m_home;
    // Built from m_home, so it must stay declared after it.
    std::string m_data = m_home.Path() + "/data/";
    // Maps an icon size to the file's bytes. The contents are not real images, so they must be
    // written through unchanged.
    const ShellFileTypes::IconSet m_appIcons{{16, "png16"}, {256, "png256"}};
    const ShellFileTypes::IconSet m_docIcons{{32, "doc32"}};
};

TEST_F(ShellFileTypesTest, WritesPackageDesktopEntryAndIcons) {
    // Spaces and percent signs in the folder name must survive. Text such as %1 would be replaced
    // if the path passed through a placeholder substitution like that of QString::arg.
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
    // The line break at the end of each string makes sure that nothing follows the value.
    for (const char* line :
         {"Name=Skelvor\n", "Exec=\"/usr/games/skelvor\" %f\n", "Icon=skelvor\n",
          "Terminal=false\n", "Categories=Game;\n", "MimeType=application/x-skelvor;\n"})
        EXPECT_NE(desktop.find(line), std::string::npos) << line;

    // The size picks the folder. Application icons go to apps under the program's name, document
    // icons to mimetypes under the MIME type with its slash turned into a dash.
    EXPECT_EQ(ReadFile(Data("icons/hicolor/16x16/apps/skelvor.png")), "png16");
    EXPECT_EQ(ReadFile(Data("icons/hicolor/256x256/apps/skelvor.png")), "png256");
    EXPECT_EQ(ReadFile(Data("icons/hicolor/32x32/mimetypes/application-x-skelvor.png")), "doc32");
}

TEST_F(ShellFileTypesTest, RefreshesTheDesktopCachesWhenToolsAreInstalled) {
    if (QStandardPaths::findExecutable("update-mime-database").isEmpty() ||
        QStandardPaths::findExecutable("update-desktop-database").isEmpty())
        GTEST_SKIP() << "shared-mime-info or desktop-file-utils not installed";
    ASSERT_TRUE(Make().Register(m_appIcons, m_docIcons));
    // update-mime-database writes globs2 and update-desktop-database writes mimeinfo.cache, so
    // finding the type in them shows that both tools ran on the new files.
    EXPECT_NE(ReadFile(Data("mime/globs2")).find("*.skv"), std::string::npos);
    EXPECT_NE(
        ReadFile(Data("applications/mimeinfo.cache")).find("application/x-skelvor=skelvor.desktop"),
        std::string::npos);
}

TEST_F(ShellFileTypesTest, SecondRunRewritesNothing) {
    ASSERT_TRUE(Make().Register(m_appIcons, m_docIcons));
    const std::vector<std::string> files{Data("mime/packages/skelvor.xml"),
                                         Data("applications/skelvor.desktop"),
                                         Data("icons/hicolor/16x16/apps/skelvor.png")};
    std::vector<ino_t> before;
    for (const auto& file : files)
        before.push_back(Inode(file));
    // A new object with the same input must find the files up to date and leave them in place.
    ASSERT_TRUE(Make().Register(m_appIcons, m_docIcons));
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(Inode(files[i]), before[i]) << files[i];

    // A moved executable changes the desktop entry, and only that.
    ASSERT_TRUE(Make("/opt/skelvor/bin/skelvor").Register(m_appIcons, m_docIcons));
    // Index 1 is the desktop entry, the one file here that holds the executable path; index 0 is
    // the MIME package.
    EXPECT_NE(Inode(files[1]), before[1]);
    EXPECT_EQ(Inode(files[0]), before[0]);
    EXPECT_NE(ReadFile(files[1]).find("Exec=\"/opt/skelvor/bin/skelvor\" %f"), std::string::npos);
}

TEST_F(ShellFileTypesTest, UnusableDataFolderIsOnlyAWarning) {
    // A regular file stands where a parent folder would be needed, so creating the data folder
    // fails even for root, which permission bits would not ensure.
    const std::string blocker = m_home.Path() + "/blocker";
    std::ofstream(blocker) << "x";
    TempHome::Set("XDG_DATA_HOME", blocker + "/share");
    ::testing::internal::CaptureStderr();
    // An expectation rather than an assertion, so the test goes on to end the capture of stderr
    // even if this fails.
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
    // Empty icon sets are allowed: registration still succeeds and writes the entry.
    ASSERT_TRUE(types.Register({}, {}));
    QProcess process;
    // Merging the channels lets one read collect both output and errors.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(validator, {QString::fromStdString(types.GetDesktopFilePath().str())});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString output = QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
    // The validator can print warnings and still exit with 0, so its output has to be empty too.
    EXPECT_TRUE(output.trimmed().isEmpty()) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Paths, DesktopEntryValidTest,
                         ::testing::Values("/usr/games/skelvor", "/opt/my games/skelvor",
                                           "/opt/\"q\"/skelvor", "/opt/$HOME/`id`/skelvor",
                                           "/opt/back\\slash/skelvor", "/opt/100%/skelvor",
                                           "/opt/it's;&|<>~*?#()/skelvor", "/opt/ゲーム/skelvor"));

} // namespace
