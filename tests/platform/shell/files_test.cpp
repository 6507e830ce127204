// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// Every file the program writes (settings, the file-type registration and its icons, a saved
// document) on a full disk and with something other than a regular file at its path: each is
// written whole or left as it was, a failure is said once with the path, and nothing waits.

#include "platform/base/ProgramInfo.h"
#include "platform/shell/AtomicFile.h"
#include "platform/shell/ProfileSettings.h"
#include "platform/shell/ShellFileTypes.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/QtApp.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr const char* kKey = "Tolvane sample Applications";
constexpr const char* kApp = "Skelvor";
constexpr const char* kDocString =
    "Skelvor\n\nSkelv\nSkelv ﾌｧｲﾙ (*.skv)\n.skv\nSkelvor.Document\nSkelv Document";
constexpr std::size_t kKiB = 1024;

// An unopenable file gives nullopt and an empty one gives "", so Check can tell an icon that was
// not written from one cut down to nothing.
std::optional<std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), {}};
}

// Makes the missing parent folders first, because ofstream does not create them and would write
// nothing.
void PutFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The values an INI file holds, read from a copy so that no cached reading of the path counts.
std::map<std::string, std::string> IniValues(const std::string& path, const std::string& scratch) {
    // Overwriting lets a scratch file left by an earlier call be reused; without the option
    // copy_file would throw on it.
    std::filesystem::copy_file(path, scratch, std::filesystem::copy_options::overwrite_existing);
    QSettings settings(QString::fromStdString(scratch), QSettings::IniFormat);
    std::map<std::string, std::string> values;
    // allKeys joins group and key with a slash and undoes the percent escapes, so File1 under
    // [Recent%20File%20List] comes back as "Recent File List/File1".
    for (const QString& key : settings.allKeys())
        values[key.toStdString()] = settings.value(key).toString().toStdString();
    // The copy can go while settings still exists: nothing was set on it, so its destructor has no
    // change to write back.
    std::filesystem::remove(scratch);
    return values;
}

// Counts lines, not occurrences: a line adds one when it holds both the word and the path. The
// colon after the path keeps a longer path that starts with the same text from counting.
int WarningsNaming(const std::string& text, const std::string& path) {
    int n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        n +=
            line.find("warning") != std::string::npos && line.find(path + ":") != std::string::npos;
    return n;
}

// The settings (with the recent list), the registration and a document under root: the old
// files are put there first, then one run's writes change each of them.
class WrittenFiles {
public:
    // Points both XDG folders below root, which may be a mount rather than the test's home.
    // Settings() and Data() spell out the same places, so this has to happen before a profile or a
    // registration looks up its folder.
    explicit WrittenFiles(const std::string& root) : m_root(root) {
        TempHome::Set("XDG_CONFIG_HOME", root + "/config");
        TempHome::Set("XDG_DATA_HOME", root + "/data");
    }

    // Call this while there is still room. Registering with another executable gives a desktop
    // entry that differs from the new one, and registering without icons means that an icon's old
    // state is no file at all.
    void PutOldFiles() {
        // The filler makes the file larger than 4 KiB and smaller than 8 KiB, so it fails to fit
        // in one tested size and fits in the next.
        PutFile(Settings(), "[Settings]\nFiller=" + std::string(5000, 'x') +
                                "\n\n[Recent%20File%20List]\nFile1=/old.skv\n");
        ASSERT_TRUE(Types("/old/skelvor").Register({}, {}));
        // Kept for Check, which accepts this exact text as the only alternative to the new entry.
        m_oldDesktop = *ReadFile(Desktop());
        PutFile(Document(), std::string(6000, 'o'));
    }

    // One run's writes; the document is reported as the program's box would, on stderr here.
    void Write() {
        // Changes File1 alone. Filler belongs to another section and has to survive the rewrite,
        // which Check verifies.
        ProfileSettings(kKey, kApp)
            .WriteProfileSection("Recent File List", {{"File1", "/new.skv"}});
        Types("/usr/games/skelvor").Register(m_appIcons, m_docIcons, 10000);
        // Zero means success; another value goes through FileErrorText for the message. Path,
        // colon and text on one line is the form that WarningsNaming looks for.
        if (const int error = WriteFileAtomically(Document(), std::string(6000, 'n').c_str()))
            WarnOnStderr(QString::fromStdString(Document() + ": " + FileErrorText(error)));
    }

    // Each file holds its old content or its new one whole, and a file left old was reported
    // once with its path. With free set (a file system that gives each file that much room),
    // exactly the files that fit are new.
    void Check(const std::string& warnings, std::optional<std::size_t> free) const {
        // The scratch copy goes to the system's temporary folder, not below m_root, since the root
        // may have no room left. The process id keeps test programs running side by side from
        // sharing it.
        const auto settings =
            IniValues(Settings(), (std::filesystem::temp_directory_path() /
                                   ("skelvor-copy-" + std::to_string(::getpid()) + ".ini"))
                                      .string());
        const bool settingsNew = settings.at("Recent File List/File1") == "/new.skv";
        EXPECT_EQ(settings.at("Settings/Filler"), std::string(5000, 'x'));
        // Exactly Filler and File1: a save that lost an entry or added a stray one fails here,
        // whichever version is in place.
        EXPECT_EQ(settings.size(), 2u);
        // 5000 is the filler alone and the real file is slightly longer, but both lie between 4096
        // and 8192, so the comparison with the free room comes out the same.
        Expect(Settings(), settingsNew, warnings, free, 5000);

        const std::string desktop = *ReadFile(Desktop());
        const std::string newDesktop = Types("/usr/games/skelvor").DesktopEntry();
        EXPECT_TRUE(desktop == newDesktop || desktop == m_oldDesktop) << desktop;
        Expect(Desktop(), desktop == newDesktop, warnings, free, newDesktop.size());
        // This has to hold even with no room at all, when just the old registration's file can be
        // there. The package text must therefore be the same for both executables, and there is no
        // old or new state to pass to Expect.
        EXPECT_EQ(*ReadFile(Data("mime/packages/skelvor.xml")),
                  Types("/usr/games/skelvor").MimePackage());

        // The 6000-byte icon needs more than 4 KiB, while "small" and "doc" fit there. With 4096
        // bytes free the first must be missing and reported, and the other two present.
        for (const auto& [path, content] : std::map<std::string, std::string>{
                 {Data("icons/hicolor/16x16/apps/skelvor.png"), m_appIcons.at(16)},
                 {Data("icons/hicolor/48x48/apps/skelvor.png"), m_appIcons.at(48)},
                 {Data("icons/hicolor/32x32/mimetypes/application-x-skelvor.png"),
                  m_docIcons.at(32)}}) {
            const auto icon = ReadFile(path);
            // A missing icon is acceptable, a partial one is not. The message reads icon->size()
            // without a test because it is built just on failure, and failing requires the icon to
            // exist.
            EXPECT_TRUE(!icon || *icon == content) << path << " holds " << icon->size() << " bytes";
            Expect(path, icon.has_value(), warnings, free, content.size());
        }

        const std::string document = *ReadFile(Document());
        EXPECT_TRUE(document == std::string(6000, 'n') || document == std::string(6000, 'o'));
        // Old and new documents are both 6000 bytes, so the size of whichever was found serves for
        // the fit, and the first letter tells which one it is.
        Expect(Document(), document[0] == 'n', warnings, free, document.size());

        // No temporary file is left behind.
        const std::regex temporary(R"(\..*\.\d+\.\d+\.[0-9a-f]+)");
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root))
            EXPECT_FALSE(std::regex_match(entry.path().filename().string(), temporary))
                << entry.path();
    }

private:
    static void Expect(const std::string& path, bool isNew, const std::string& warnings,
                       std::optional<std::size_t> free, std::size_t size) {
        // A new file must have no warning and an old one exactly one, so both a silent failure and
        // a repeated message are caught.
        EXPECT_EQ(WarningsNaming(warnings, path), isNew ? 0 : 1) << path << "\n" << warnings;
        // An exact fit counts as fitting. For 6000 bytes, 4096 free means old and 8192 means new;
        // with 0 free even the 3-byte icon must fail. Without free, either outcome passes if the
        // warnings agree with it.
        if (free) {
            EXPECT_EQ(isNew, size <= *free) << path;
        }
    }
    static ShellFileTypes Types(const std::string& executable) {
        return ShellFileTypes(ShellFileTypes::DocString::Parse(kDocString), executable);
    }
    std::string Settings() const { return m_root + "/config/" + kKey + "/" + kApp + ".ini"; }
    std::string Data(const std::string& relative) const { return m_root + "/data/" + relative; }
    std::string Desktop() const { return Data("applications/skelvor.desktop"); }
    std::string Document() const { return m_root + "/docs/field.skv"; }

    std::string m_root;
    std::string m_oldDesktop;
    // The bytes are compared and not decoded, so they need not be real images. The keys are the
    // pixel sizes that appear in the icon folders' names.
    const ShellFileTypes::IconSet m_appIcons{{16, std::string(6000, 'a')}, {48, "small"}};
    const ShellFileTypes::IconSet m_docIcons{{32, "doc"}};
};

class FullDiskTest : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override { EnsureQtApp(); }
    // The limit outlives a test body that ends early, so it is lifted here as well, before another
    // test writes.
    void TearDown() override { SetFreeBytesForTesting(std::nullopt); }
    TempHome m_home;
};

TEST_P(FullDiskTest, EachFileIsWrittenWholeOrKeptAndAFailureIsSaidOnce) {
    WrittenFiles files(m_home.Path());
    files.PutOldFiles();
    // Set after the old files are in place, or they would come under the limit too. It is lifted
    // again before Check, and the stderr capture spans just the writes under test.
    SetFreeBytesForTesting(GetParam());
    ::testing::internal::CaptureStderr();
    files.Write();
    SetFreeBytesForTesting(std::nullopt);
    files.Check(::testing::internal::GetCapturedStderr(), GetParam());
}

// The same on a real file system that is full but for 0, 4 or 8 KiB: a small tmpfs, which only
// root may mount.
TEST_P(FullDiskTest, OnAFullTmpfs) {
    const std::string mountPoint = m_home.Path() + "/fs";
    std::filesystem::create_directories(mountPoint);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    // Unmounts on each way out, including a failed assertion. As a local it is destroyed before
    // the fixture's m_home, so the mount is gone when the home folder is dismantled. MNT_DETACH
    // works even while the filler is still open.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mountPoint};

    WrittenFiles files(mountPoint);
    files.PutOldFiles();
    // Fill the file system, then give back just the room wanted.
    const std::string filler = mountPoint + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4 * kKiB, 'f');
    off_t size = 0;
    // Short writes are added up too; the loop ends when write reports an error, which on a full
    // file system is the expected end.
    for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;)
        size += n;
    // Rounds down to whole blocks, then cuts the wanted room off the end. If 1000000 bytes were
    // written, that is 244 blocks or 999424 bytes, and 8192 free leaves 991232. The casts keep the
    // subtraction signed.
    ASSERT_EQ(::ftruncate(fd, size / off_t(block.size()) * off_t(block.size()) - off_t(GetParam())),
              0);
    ::close(fd);
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(mountPoint.c_str(), &fs), 0);
    // Confirms the premise before the run: the room really is what the parameter says, not merely
    // near it.
    ASSERT_EQ(std::size_t(fs.f_bavail * fs.f_frsize), GetParam());

    ::testing::internal::CaptureStderr();
    files.Write();
    // Which files fit depends on the order they are written in; that each is whole or old does
    // not.
    files.Check(::testing::internal::GetCapturedStderr(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Free, FullDiskTest, ::testing::Values(0, 4 * kKiB, 8 * kKiB),
                         [](const ::testing::TestParamInfo<std::size_t>& free) {
                             return std::to_string(free.param / kKiB) + "KiB";
                         });

// Something other than a regular file at each path the program writes; or, for root with the
// home of another user (uid 65534) as sudo -E leaves it, that user's home, with or without a
// link of theirs at the path to a file of root's, and such a link in root's own folder.
enum class Node { Fifo, LinkToFifo, Folder, OthersHome, OthersLinkInOthersHome, OthersLink };
constexpr uid_t kOtherUser = 65534;
// CaseName indexes its table of names by these values, so both must keep the same order; the same
// goes for Node.
enum class Writer { Settings, DesktopEntry, MimePackage, Icon, Document };

struct NodeCase {
    Writer writer;
    Node node;
};

class NoRegularFileTest : public ::testing::TestWithParam<NodeCase> {
protected:
    void SetUp() override { EnsureQtApp(); }

    std::string PathOf(Writer writer) const {
        const std::string data = m_home.Path() + "/data/";
        switch (writer) {
        case Writer::Settings:
            return m_home.Path() + "/config/" + kKey + "/" + kApp + ".ini";
        case Writer::DesktopEntry:
            return data + "applications/skelvor.desktop";
        case Writer::MimePackage:
            return data + "mime/packages/skelvor.xml";
        case Writer::Icon:
            return data + "icons/hicolor/16x16/apps/skelvor.png";
        case Writer::Document:
            return m_home.Path() + "/docs/field.skv";
        }
        return {};
    }

    TempHome m_home;
};

TEST_P(NoRegularFileTest, IsRefusedAtOnceWithThePathAndLeftAsItIs) {
    const std::string path = PathOf(GetParam().writer);
    const Node kind = GetParam().node;
    const bool others = kind == Node::OthersHome || kind == Node::OthersLinkInOthersHome ||
                        kind == Node::OthersLink;
    if (others && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to plant files of another user";
    const bool othersHome = kind == Node::OthersHome || kind == Node::OthersLinkInOthersHome;
    const std::string bait = m_home.Path() + "/root's/bait";
    std::string node = path;
    if (kind != Node::OthersHome)
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (others) {
        PutFile(bait, "bait");
        if (kind != Node::OthersHome) {
            node = bait;
            ASSERT_EQ(::symlink(bait.c_str(), path.c_str()), 0);
            ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0);
        }
        // The home and everything in it, but root's folder, is theirs.
        if (othersHome) {
            for (auto at = std::filesystem::path(path).parent_path();
                 at.string().size() >= m_home.Path().size(); at = at.parent_path()) {
                if (std::filesystem::exists(at)) {
                    ASSERT_EQ(::chown(at.c_str(), kOtherUser, kOtherUser), 0) << at;
                }
            }
        }
    } else {
        node = kind == Node::LinkToFifo ? m_home.Path() + "/fifo" : path;
        if (kind == Node::Folder)
            std::filesystem::create_directory(node);
        else
            ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
        if (node != path)
            std::filesystem::create_symlink(node, path);
    }
    const auto listing = [this] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_home.Path()))
            names.push_back(entry.path().string());
        return names;
    };
    const std::vector<std::string> before = listing();

    const Writer writer = GetParam().writer;
    const std::string errPath = m_home.Path() + "/stderr";
    const int status = RunInChild(
        [writer, path] {
            switch (writer) {
            case Writer::Settings:
                return ProfileSettings(kKey, kApp).WriteProfileString("S", "A", "x") ? 1 : 0;
            case Writer::Document: {
                const int error = WriteFileAtomically(path, "content");
                WarnOnStderr(QString::fromStdString(path + ": " + FileErrorText(error)));
                return error == 0 ? 1 : 0;
            }
            default:
                return ShellFileTypes(ShellFileTypes::DocString::Parse(kDocString),
                                      "/usr/games/skelvor")
                               .Register({{16, "png16"}}, {{32, "doc32"}})
                           ? 1
                           : 0;
            }
        },
        errPath);
    ASSERT_NE(status, -1) << "the write hung";
    EXPECT_EQ(status, 0) << "the write claimed success";
    const std::string warnings = ReadFile(errPath).value_or("");
    // The registration looks at its folder first, and says so for all its files at once.
    const bool registration = writer != Writer::Settings && writer != Writer::Document;
    const std::string named = othersHome && registration
                                  ? m_home.Path() + "/data is a link or folder of another user"
                                  : path;
    int naming = 0;
    std::istringstream lines(warnings);
    for (std::string line; std::getline(lines, line);)
        naming +=
            line.find("warning") != std::string::npos && line.find(named) != std::string::npos;
    EXPECT_EQ(naming, 1) << warnings;
    struct stat info {};
    if (others) {
        EXPECT_EQ(ReadFile(bait), "bait");
        if (othersHome) {
            std::vector<std::string> after = listing();
            after.erase(std::remove(after.begin(), after.end(), errPath), after.end());
            EXPECT_EQ(after, before) << "root made files in their home";
        }
    } else {
        ASSERT_EQ(::lstat(node.c_str(), &info), 0);
        EXPECT_TRUE(kind == Node::Folder ? S_ISDIR(info.st_mode) : S_ISFIFO(info.st_mode));
    }
    EXPECT_EQ(::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode), node != path);
}

std::vector<NodeCase> AllCases() {
    std::vector<NodeCase> cases;
    for (Writer writer : {Writer::Settings, Writer::DesktopEntry, Writer::MimePackage, Writer::Icon,
                          Writer::Document})
        for (Node node : {Node::Fifo, Node::LinkToFifo, Node::Folder, Node::OthersHome,
                          Node::OthersLinkInOthersHome, Node::OthersLink})
            cases.push_back({writer, node});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<NodeCase>& info) {
    static const char* const writers[] = {"Settings", "DesktopEntry", "MimePackage", "Icon",
                                          "Document"};
    static const char* const nodes[] = {
        "Fifo", "LinkToFifo", "Folder", "OthersHome", "OthersLinkInOthersHome", "OthersLink"};
    return std::string(writers[int(info.param.writer)]) + nodes[int(info.param.node)];
}

INSTANTIATE_TEST_SUITE_P(Paths, NoRegularFileTest, ::testing::ValuesIn(AllCases()), CaseName);

// What killed runs left beside the settings, the registration's files and the trace, and in the
// temporary folder: a start removes the temporaries of the program's own names that are a
// minute old and that no live process holds, and nothing else.
TEST(StaleTemporariesTest, AStartRemovesWhatKilledRunsLeftAndNothingElse) {
    EnsureQtApp();
    TempHome home;
    const std::string tmp = home.Path() + "/tmp";
    std::filesystem::create_directories(tmp);
    const char* const savedTmp = std::getenv("TMPDIR");
    const std::string saved = savedTmp ? savedTmp : "";
    TempHome::Set("TMPDIR", tmp);
    const std::string settings = home.Path() + "/config/" + kKey + "/" + kApp + ".ini";
    const std::string desktop = home.Path() + "/data/applications/skelvor.desktop";
    const std::string icon = home.Path() + "/data/icons/hicolor/16x16/apps/skelvor.png";
    const std::string trace = home.Path() + "/traces/game.json";
    const std::string scratch = tmp + "/" + GetProgramInfo().command.str() + "-settings-";

    struct Planted {
        std::string path;
        bool folder = false;
        bool old = true;
        bool locked = false;
        bool link = false;
        bool others = false;
        bool removed = false;
    };
    std::vector<Planted> planted;
    for (const std::string& file : {settings, desktop, icon, trace}) {
        const auto slash = file.rfind('/');
        const std::string stem = file.substr(0, slash + 1) + "." + file.substr(slash + 1) + ".";
        planted.push_back({stem + "4242.0.9f3a1c", false, true, false, false, false, true});
        planted.push_back({stem + "0123456789ab", false, true, false, false, false, true});
        planted.push_back({stem + "4242.1.9f3a1d", false, false});             // a write of now
        planted.push_back({stem + "4242.2.9f3a1e", false, true, true});        // held by a live run
        planted.push_back({stem + "4242.3.9f3a1f", false, true, false, true}); // a link
        planted.push_back({stem + "bak~"});                                    // not a name of ours
        planted.push_back({file + ".4242.4.9f3a20"});                          // nor this
        if (::geteuid() == 0)
            planted.push_back({stem + "4242.5.9f3a21", false, true, false, false, true});
    }
    planted.push_back({scratch + "Ab3xYz", true, true, false, false, false, true});
    planted.push_back({scratch + "Ab3xY0", true, false});
    planted.push_back({scratch + "Ab3xY1", true, true, true});
    planted.push_back({tmp + "/settings-Ab3xY2", true});

    std::vector<int> locks;
    for (const Planted& p : planted) {
        if (p.link) {
            std::filesystem::create_directories(std::filesystem::path(p.path).parent_path());
            std::filesystem::create_symlink(home.Path() + "/target", p.path);
            continue;
        }
        if (p.folder) {
            std::filesystem::create_directories(p.path);
            PutFile(p.path + "/text.ini", "[S]\nA=1\n");
        } else {
            PutFile(p.path, "partial");
        }
        if (p.locked) {
            locks.push_back(::open(p.path.c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
        }
        if (p.others) {
            ASSERT_EQ(::chown(p.path.c_str(), kOtherUser, kOtherUser), 0);
        }
        if (p.old) {
            const timespec times[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, p.path.c_str(), times, 0), 0);
        }
    }

    // What a start does: the settings, the registration, the trace's file.
    ProfileSettings(kKey, kApp);
    ShellFileTypes(ShellFileTypes::DocString::Parse(kDocString), "/usr/games/skelvor")
        .Register({{16, "png16"}}, {});
    RemoveStaleTemporaries(trace);

    for (const Planted& p : planted) {
        EXPECT_EQ(!std::filesystem::exists(std::filesystem::symlink_status(p.path)), p.removed)
            << p.path;
    }
    for (const int fd : locks)
        ::close(fd);
    savedTmp ? TempHome::Set("TMPDIR", saved) : TempHome::Unset("TMPDIR");
}

} // namespace
