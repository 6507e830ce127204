// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/shell/CRecentFileList.h"
#include "platform/shell/ProfileSettings.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kKey = "Tolvane sample Applications";
constexpr const char* kApp = "Skelvor";

// Gives 0 when stat fails, so a caller has to rule out 0 before comparing. Links are followed to
// their target.
ino_t Inode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class ProfileTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so each one starts with its own home
    // and no settings left by another.
    TempHome m_home;
};

TEST_F(ProfileTest, LivesInTheConfigFolderUnderTheRegistryKey) {
    EXPECT_EQ(ProfileSettings(kKey, kApp).GetFilePath().str(),
              m_home.Path() + "/config/Tolvane sample Applications/Skelvor.ini");
    // Without the variable the path falls back to .config in the home folder. Each lookup uses a
    // fresh object, so the second one is made after the environment has changed.
    TempHome::Unset("XDG_CONFIG_HOME");
    EXPECT_EQ(ProfileSettings(kKey, kApp).GetFilePath().str(),
              m_home.Path() + "/.config/Tolvane sample Applications/Skelvor.ini");
}

// Values that an INI writer has to escape one way or another.
class ProfileStringTest : public ProfileTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ProfileStringTest, StringSurvivesIntoAFreshObject) {
    {
        // The inner scope destroys the writing object before the reading one exists, so the value
        // has to come from the file and not from memory.
        ProfileSettings profile(kKey, kApp);
        ASSERT_TRUE(profile.WriteProfileString("Some Section", "Entry", GetParam()));
    }
    // The default "-" is not among the values tested, so a lost entry shows up even for the empty
    // string, which must come back as stored and not as missing.
    EXPECT_EQ(ProfileSettings(kKey, kApp).GetProfileString("Some Section", "Entry", "-").str(),
              GetParam());
}

// Several of these mean something to QSettings or to the INI format: commas separate list items, a
// leading @ marks a typed value, and brackets, equals signs and line breaks shape the file. The
// last two are not valid UTF-8 and must still return byte for byte.
INSTANTIATE_TEST_SUITE_P(Values, ProfileStringTest,
                         ::testing::Values("", "plain", "/home/a b/c, d; e.skv", " leading space",
                                           "\"quoted\"", "a=b", "[not a section]", "@Variant(x)",
                                           "two\nlines", "back\\slash", "ファイル.skv", "#hash",
                                           "100%",
                                           // A file name in Latin-1, and bytes no encoding has.
                                           "/home/u/caf\xe9.skv", "\xff\xfe\x80)\\"));

TEST_F(ProfileTest, IntsRoundTripAndFallBackToTheDefault) {
    {
        ProfileSettings profile(kKey, kApp);
        ASSERT_TRUE(profile.WriteProfileInt("Options", "Globes", -7));
        ASSERT_TRUE(profile.WriteProfileString("Options", "Word", "seven"));
    }
    ProfileSettings profile(kKey, kApp);
    EXPECT_EQ(profile.GetProfileInt("Options", "Globes", 8), -7);
    // The entry exists but is no number, so the default is given instead of 0, just as for the
    // missing entry below.
    EXPECT_EQ(profile.GetProfileInt("Options", "Word", 8), 8);
    EXPECT_EQ(profile.GetProfileInt("Options", "Missing", 8), 8);
    // Globes was stored under Options; asking for it in another section must not find it.
    EXPECT_EQ(profile.GetProfileString("Other", "Globes", "none").str(), "none");
}

TEST_F(ProfileTest, HandWrittenFileReadsAsWritten) {
    // This object is used for its path alone. The profile under test is made after the file has
    // been written, so it sees the contents from the start.
    const std::string path = ProfileSettings(kKey, kApp).GetFilePath().str();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "[Recent%20File%20List]\nFile1=/home/u/a, b.skv\nFile2=/x.skv\n";
    ProfileSettings profile(kKey, kApp);
    // QSettings takes an unquoted comma as a list separator, so this value would be a list of two.
    // It has to come back as one string with the comma and the space in place.
    EXPECT_EQ(profile.GetProfileString("Recent File List", "File1").str(), "/home/u/a, b.skv");
    ASSERT_TRUE(profile.RemoveProfileEntry("Recent File List", "File1"));
    // Fresh objects show that the removal reached the file and that the neighbouring entry stayed.
    EXPECT_EQ(ProfileSettings(kKey, kApp).GetProfileString("Recent File List", "File1", "-").str(),
              "-");
    EXPECT_EQ(ProfileSettings(kKey, kApp).GetProfileString("Recent File List", "File2").str(),
              "/x.skv");
}

TEST_F(ProfileTest, WritesReplaceTheFileWhole) {
    ProfileSettings profile(kKey, kApp);
    ASSERT_TRUE(profile.WriteProfileString("S", "A", "1"));
    const std::string path = profile.GetFilePath().str();
    const ino_t before = Inode(path);
    // Inode gives 0 for a missing file, which would make the later comparison pass without proving
    // anything.
    ASSERT_NE(before, 0u);
    ASSERT_TRUE(profile.WriteProfileString("S", "A", "2"));
    // A rename puts a new file in place; writing in place would keep the inode.
    EXPECT_NE(Inode(path), before);
    // And no temporary file is left next to it.
    const QDir folder = QFileInfo(QString::fromStdString(path)).absoluteDir();
    // QDir leaves out names with a leading dot unless asked for hidden files, so without that flag
    // a leftover temporary file of that kind would go unnoticed.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{"Skelvor.ini"});
}

TEST_F(ProfileTest, UnwritableFileWarnsOnceAndKeepsTheValues) {
    // A plain file where the folder should be: not even root can create the profile there.
    const std::string blocker = m_home.Path() + "/blocker";
    std::ofstream(blocker) << "x";
    // Has to come before the profile is made, so that its path lies below the blocking file.
    TempHome::Set("XDG_CONFIG_HOME", blocker);
    ProfileSettings profile(kKey, kApp);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(profile.WriteProfileString("S", "A", "kept"));
    // The second failure returns false like the first but must add no further warning.
    EXPECT_FALSE(profile.WriteProfileInt("S", "B", 3));
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(warnings.find("warning"), std::string::npos);
    // The first and the last occurrence are at the same place, so there is exactly one; the line
    // above rules out that both searches found nothing.
    EXPECT_EQ(warnings.find("warning"), warnings.rfind("warning")) << warnings;
    // A failed save must not undo the change: both values are still readable from the object that
    // could not store them.
    EXPECT_EQ(profile.GetProfileString("S", "A").str(), "kept");
    EXPECT_EQ(profile.GetProfileInt("S", "B", 0), 3);
}

// What a warning-counting read of the captured stderr finds.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(ProfileTest, AMalformedFileIsSavedOverAndOnlyAFailedSaveSaysSo) {
    const std::string path = ProfileSettings(kKey, kApp).GetFilePath().str();
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::filesystem::create_directories(folder);
    // The last line has no equals sign, which makes the file malformed although its first entry is
    // fine.
    std::ofstream(path) << "[S]\nA=1\nnoequals\n";
    ::testing::internal::CaptureStderr();
    {
        ProfileSettings profile(kKey, kApp);
        // The good entry is still read, and the next save succeeds in spite of the bad line.
        // Neither step may produce the messages counted below.
        EXPECT_EQ(profile.GetProfileString("S", "A").str(), "1");
        EXPECT_TRUE(profile.WriteProfileString("S", "B", "2"));
        // The folder turns into a plain file: now a save does fail.
        std::filesystem::rename(folder, m_home.Path() + "/moved");
        std::ofstream(folder.string()) << "x";
        EXPECT_FALSE(profile.WriteProfileString("S", "C", "3"));
    }
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    // The capture spans the read, the good save and the failed one, so a count of one ties the
    // message to the single failure.
    EXPECT_EQ(Count(warnings, "cannot save"), 1) << warnings;
    EXPECT_EQ(Count(warnings, "no settings"), 1) << warnings;
    // Puts the original folder back, so that a new object can show that the good save stored B and
    // kept A.
    std::filesystem::remove(folder);
    std::filesystem::rename(m_home.Path() + "/moved", folder);
    ProfileSettings saved(kKey, kApp);
    EXPECT_EQ(saved.GetProfileString("S", "A").str(), "1");
    EXPECT_EQ(saved.GetProfileString("S", "B").str(), "2");
}

TEST_F(ProfileTest, ALinkToARegularFileIsSavedThroughAndStaysALink) {
    const std::string path = ProfileSettings(kKey, kApp).GetFilePath().str();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string target = m_home.Path() + "/dotfiles.ini";
    std::ofstream(target) << "[S]\nA=1\n";
    std::filesystem::create_symlink(target, path);
    // Renaming a new file onto the path itself would replace the link. The save has to reach the
    // target behind it instead, keeping the entry already there.
    EXPECT_TRUE(ProfileSettings(kKey, kApp).WriteProfileString("S", "B", "2"));
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    // Opens the target by its own name, so the check does not depend on the link or on
    // ProfileSettings.
    QSettings file(QString::fromStdString(target), QSettings::IniFormat);
    EXPECT_EQ(file.value("S/A").toString(), "1");
    EXPECT_EQ(file.value("S/B").toString(), "2");
}

// What is found at the settings path in place of a regular file.
enum class Node { Fifo, LinkToFifo, LinkToDevice };

class NoRegularFileTest : public ProfileTest, public ::testing::WithParamInterface<Node> {
protected:
    // Makes the node; false when this user may not.
    bool Make(const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Just the plain fifo sits at the settings path; the other two are made elsewhere in the
        // home and linked to.
        const std::string node = GetParam() == Node::Fifo ? path : m_home.Path() + "/node";
        // Making a device node needs privileges an ordinary user lacks, so this call can fail; the
        // test is then skipped.
        const int made = GetParam() == Node::LinkToDevice
                             ? ::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) // as /dev/null
                             : ::mkfifo(node.c_str(), 0600);
        if (made != 0)
            return false;
        if (node != path)
            std::filesystem::create_symlink(node, path);
        // Remembered so that the test can examine the object itself afterwards, whether or not a
        // link leads to it.
        m_node = node;
        return true;
    }
    std::string m_node;
};

TEST_P(NoRegularFileTest, IsNeitherReadNorReplacedAndWarnsOnceWithThePath) {
    const std::string path = ProfileSettings(kKey, kApp).GetFilePath().str();
    if (!Make(path))
        GTEST_SKIP() << "cannot make the node here";
    const std::string errPath = m_home.Path() + "/stderr";
    // The child guards against a read or write that blocks on the fifo. Its exit status carries
    // the result back: each check that goes wrong adds one, so 0 means that all four held.
    const int status = RunInChild(
        [] {
            ProfileSettings profile(kKey, kApp);
            int failures = profile.GetProfileString("S", "A", "default") != "default";
            // Both writes are expected to return false and so add nothing; a claimed success
            // counts as a failure.
            failures += profile.WriteProfileString("S", "A", "x");
            failures += profile.WriteProfileInt("S", "B", 3);
            // The values live on in memory.
            failures += profile.GetProfileString("S", "A").str() != "x";
            return failures;
        },
        errPath);
    ASSERT_NE(status, -1) << "reading the settings hung";
    EXPECT_EQ(status, 0);
    std::ifstream err(errPath);
    const std::string warnings{std::istreambuf_iterator<char>(err), {}};
    // One read and two writes met the same obstacle, yet a single warning is allowed for the
    // object's whole life.
    EXPECT_EQ(Count(warnings, "warning"), 1) << warnings;
    EXPECT_NE(warnings.find(path), std::string::npos) << warnings;
    struct stat info {};
    ASSERT_EQ(::stat(m_node.c_str(), &info), 0);
    // The device must still be a device and the fifo a fifo; a save that put a regular file there
    // fails this.
    EXPECT_EQ(GetParam() == Node::LinkToDevice ? S_ISCHR(info.st_mode) : S_ISFIFO(info.st_mode),
              true);
}

std::string NodeName(const ::testing::TestParamInfo<Node>& info) {
    switch (info.param) {
    case Node::Fifo:
        return "Fifo";
    case Node::LinkToFifo:
        return "LinkToFifo";
    case Node::LinkToDevice:
        return "LinkToDevice";
    }
    return "Other";
}

INSTANTIATE_TEST_SUITE_P(Nodes, NoRegularFileTest,
                         ::testing::Values(Node::Fifo, Node::LinkToFifo, Node::LinkToDevice),
                         NodeName);

class RecentFileListTest : public ProfileTest {
protected:
    void SetUp() override {
        m_docs = m_home.Path() + "/docs";
        std::filesystem::create_directories(m_docs);
        // Opening the stream is enough to create each empty file. They exist on disk so that
        // different spellings and links can be resolved to a real file.
        for (const char* name : {"a.skv", "b.skv", "c.skv", "d.skv", "e.skv"})
            std::ofstream(m_docs + "/" + name) << "";
    }
    std::string Doc(const char* name) const { return m_docs + "/" + name; }
    // Copies the unused slots too, as empty strings, so the comparisons also check the fixed size
    // and that entries close up at the front.
    static std::vector<std::string> Entries(const CRecentFileList& list) {
        std::vector<std::string> entries;
        for (int i = 0; i < list.GetSize(); ++i)
            entries.push_back(list[i].str());
        return entries;
    }

    std::string m_docs;
};

TEST_F(RecentFileListTest, MostRecentFirstFourAtMostNoDuplicates) {
    ProfileSettings profile(kKey, kApp);
    CRecentFileList list(profile, 4);
    // A new list has its full size from the start, with each slot empty.
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"", "", "", ""}));
    for (const char* name : {"a.skv", "b.skv", "c.skv", "d.skv", "e.skv"})
        list.Add(Doc(name));
    // Five files went into four slots, so a.skv, the oldest, has dropped out.
    EXPECT_EQ(Entries(list),
              (std::vector<std::string>{Doc("e.skv"), Doc("d.skv"), Doc("c.skv"), Doc("b.skv")}));
    // A file already listed moves to the front. It is not entered twice and nothing drops out: e,
    // d, c, b becomes c, e, d, b.
    list.Add(Doc("c.skv"));
    EXPECT_EQ(Entries(list),
              (std::vector<std::string>{Doc("c.skv"), Doc("e.skv"), Doc("d.skv"), Doc("b.skv")}));
    // Takes out e.skv and moves the rest up, leaving an empty slot at the end. Index 9 lies
    // outside the list and must change nothing.
    list.Remove(1);
    list.Remove(9);
    EXPECT_EQ(Entries(list),
              (std::vector<std::string>{Doc("c.skv"), Doc("d.skv"), Doc("b.skv"), ""}));
}

TEST_F(RecentFileListTest, SpellingsOfOneFileCountOnce) {
    std::filesystem::create_symlink(Doc("a.skv"), Doc("link.skv"));
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The relative spellings depend on the working folder. It belongs to the whole process, so it
    // is restored before the result is checked.
    std::filesystem::current_path(m_docs);
    ProfileSettings profile(kKey, kApp);
    CRecentFileList list(profile, 4);
    for (const std::string& spelling :
         {std::string("a.skv"), std::string("./a.skv"), m_docs + "/../docs/a.skv", Doc("link.skv"),
          m_docs + "//a.skv"})
        list.Add(spelling);
    std::filesystem::current_path(cwd);
    // All five spellings end as one entry, stored as the absolute path with the link resolved.
    EXPECT_EQ(Entries(list), (std::vector<std::string>{Doc("a.skv"), "", "", ""}));
}

TEST_F(RecentFileListTest, ListSurvivesIntoAFreshObject) {
    {
        ProfileSettings profile(kKey, kApp);
        CRecentFileList list(profile, 4);
        list.Add(Doc("a.skv"));
        list.Add(Doc("b.skv"));
        ASSERT_TRUE(list.WriteList());
    }
    ProfileSettings profile(kKey, kApp);
    // File1 is the most recent entry, so b.skv, added last, comes first in the file as well.
    EXPECT_EQ(profile.GetProfileString("Recent File List", "File1").str(), Doc("b.skv"));
    EXPECT_EQ(profile.GetProfileString("Recent File List", "File2").str(), Doc("a.skv"));
    CRecentFileList list(profile, 4);
    list.ReadList();
    EXPECT_EQ(Entries(list), (std::vector<std::string>{Doc("b.skv"), Doc("a.skv"), "", ""}));

    // A shorter list leaves no stale entries behind.
    list.Remove(0);
    ASSERT_TRUE(list.WriteList());
    ProfileSettings again(kKey, kApp);
    EXPECT_EQ(again.GetProfileString("Recent File List", "File1").str(), Doc("a.skv"));
    // With b.skv removed, a.skv moves up to File1. File2 must be deleted from the file and not
    // just left unwritten, or the default "gone" would not come back.
    EXPECT_EQ(again.GetProfileString("Recent File List", "File2", "gone").str(), "gone");
}

TEST_F(RecentFileListTest, HandEditedGapsAndDuplicatesAreClosedUp) {
    ProfileSettings profile(kKey, kApp);
    // The section has no File2, and File4 repeats File1. Reading four entries closes the gap and
    // drops the repeat, leaving a.skv and b.skv. File5 lies past the list's size, so c.skv stays
    // out although two slots are free.
    ASSERT_TRUE(profile.WriteProfileSection("Recent File List", {{"File1", Doc("a.skv")},
                                                                 {"File3", Doc("b.skv")},
                                                                 {"File4", Doc("a.skv")},
                                                                 {"File5", Doc("c.skv")}}));
    CRecentFileList list(profile, 4);
    list.ReadList();
    EXPECT_EQ(Entries(list), (std::vector<std::string>{Doc("a.skv"), Doc("b.skv"), "", ""}));
}

} // namespace
