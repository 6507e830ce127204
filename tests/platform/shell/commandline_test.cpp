// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/kernel/LocalSocket.h"
#include "platform/shell/CCommandLineInfo.h"
#include "platform/shell/CheckDocumentFile.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Command = CCommandLineInfo::Command;

// One row of the parse table. The arguments leave out the program name, and an empty file means
// that the parse is expected to leave no file name.
struct ParseCase {
    std::vector<CString> arguments;
    Command command;
    std::string file; // relative ones are expected against the working folder
    // 0 goes with text on the output stream, 2 with text on the error stream, and -1 with nothing
    // printed on either, so that the program goes on to start.
    int exitCode;     // of PrintInformation
};

class CommandLineTest : public ::testing::TestWithParam<ParseCase> {};

// Parses a row, then lets the same object print, since what PrintInformation writes and returns
// follows from the command that Parse left behind.
TEST_P(CommandLineTest, ParsesIntoCommandFileAndExitCode) {
    const ParseCase& c = GetParam();
    CCommandLineInfo info;
    info.Parse(c.arguments);
    EXPECT_EQ(info.m_nShellCommand, c.command);
    // The folder is joined on as plain text, so a row has to give the name in the form the parser
    // leaves it. With /w as working folder, "./sub/./a.skv" is expected as /w/sub/a.skv, while
    // "../a.skv" stays /w/../a.skv: single dots go, double dots are kept.
    const std::string expected = c.file.empty() || c.file[0] == '/'
                                     ? c.file
                                     : std::filesystem::current_path().string() + "/" + c.file;
    EXPECT_EQ(info.m_strFileName.str(), expected);

    // Temporary files stand in for the two output streams. Each starts at position 0, so a
    // position above 0 after the call shows that something was written, whatever its wording. The
    // positions have to be read before the files are closed.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(info.PrintInformation(out, err), c.exitCode);
    const bool printedOut = std::ftell(out) > 0;
    const bool printedErr = std::ftell(err) > 0;
    std::fclose(out);
    std::fclose(err);
    EXPECT_EQ(printedOut, c.exitCode == 0);
    EXPECT_EQ(printedErr, c.exitCode == 2);
}

// The rows also fix which argument wins. "--version" after a file name drops the file, and the
// unknown "-x" is an error even with "--help" behind it. A lone "-" is a file name, an empty
// argument is an error, and "--" turns what follows into file names without counting as one
// itself, so two names after it are still one too many.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(ParseCase{{}, Command::FileNew, "", -1},
                      ParseCase{{"/home/u/a.skv"}, Command::FileOpen, "/home/u/a.skv", -1},
                      ParseCase{{"a.skv"}, Command::FileOpen, "a.skv", -1},
                      ParseCase{{"./sub/./a.skv"}, Command::FileOpen, "sub/a.skv", -1},
                      ParseCase{{"../a.skv"}, Command::FileOpen, "../a.skv", -1},
                      ParseCase{{"--help"}, Command::AppHelp, "", 0},
                      ParseCase{{"-h"}, Command::AppHelp, "", 0},
                      ParseCase{{"a.skv", "--version"}, Command::AppVersion, "", 0},
                      ParseCase{{"--frobnicate"}, Command::AppUsageError, "", 2},
                      ParseCase{{"-x", "--help"}, Command::AppUsageError, "", 2},
                      ParseCase{{"--help=1"}, Command::AppUsageError, "", 2},
                      ParseCase{{"a.skv", "b.skv"}, Command::AppUsageError, "", 2},
                      ParseCase{{""}, Command::AppUsageError, "", 2},
                      ParseCase{{"--", "--help"}, Command::FileOpen, "--help", -1},
                      ParseCase{{"--", "-"}, Command::FileOpen, "-", -1},
                      ParseCase{{"-"}, Command::FileOpen, "-", -1},
                      ParseCase{{"--", "a.skv", "b.skv"}, Command::AppUsageError, "", 2}));

TEST(CommandLineTextTest, VersionAndUsage) {
    EXPECT_EQ(CCommandLineInfo::VersionText().str(), "Skelvor 1.0.0.1");
    const std::string usage = CCommandLineInfo::UsageText().str();
    // Looks for the pieces a user depends on and not for the whole text, so the wording around
    // them can change without touching this test.
    for (const char* part : {"skelvor [OPTION]... [FILE.skv]", "--help", "--version",
                             "SKELVOR_MIDI_DEVICE", "\"none\""})
        EXPECT_NE(usage.find(part), std::string::npos) << part;

    CCommandLineInfo info;
    info.Parse({"--bogus"});
    std::FILE* err = std::tmpfile();
    info.PrintInformation(stdout, err);
    // The stream was just written to, so its position is at the end. Going back to the start makes
    // the text readable, and C requires such a repositioning between writing and reading one
    // stream.
    std::rewind(err);
    char line[200] = {};
    ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
    std::fclose(err);
    // fgets keeps the line break, so this also checks that the message ends its line.
    EXPECT_STREQ(line, "skelvor: unknown option '--bogus'\n");
}

// One row for the toolkit's options. The arguments must not be empty, because the checks name a
// failing row by its first argument.
struct ToolkitCase {
    std::vector<CString> arguments;
    // Compared for failing rows too: an option that lacks its value or names a bad file is still
    // listed, an unknown one is not.
    std::vector<CString> toolkit; // what the toolkit gets
    Command command;
    const char* error; // for AppUsageError
};

// The toolkit's options stand anywhere before "--" and take their values either way; the toolkit
// gets each value as an argument of its own, which is the one form it takes for all of them.
TEST(CommandLineToolkitTest, OptionsAreSetApartInTheFormTheToolkitTakes) {
    // A value is taken as it comes, even when it looks like an option: in the third row the second
    // "-reverse" is the title, and the program's own "--stats" between them is not passed on. Two
    // dashes are reduced to one. Names must match whole, so "-platforms" is unknown, and
    // "-reverse" accepts no "=1" because it takes no value.
    const ToolkitCase cases[] = {
        {{"-platform", "offscreen", "a.skv"}, {"-platform", "offscreen"}, Command::FileOpen, ""},
        {{"-platform=wayland", "-style=fusion", "-qwindowgeometry=300x200"},
         {"-platform", "wayland", "-style", "fusion", "-qwindowgeometry", "300x200"},
         Command::FileNew,
         ""},
        {{"-display", ":1", "--stats", "-reverse", "-title", "-reverse"},
         {"-display", ":1", "-reverse", "-title", "-reverse"},
         Command::FileNew,
         ""},
        {{"--platform", "xcb", "--style=Windows"},
         {"-platform", "xcb", "-style", "Windows"},
         Command::FileNew,
         ""},
        {{"--", "-platform"}, {}, Command::FileOpen, ""},
        {{"-platform"}, {"-platform"}, Command::AppUsageError, "option '-platform' needs a value"},
        {{"-reverse=1"}, {}, Command::AppUsageError, "unknown option '-reverse=1'"},
        {{"-sync"}, {}, Command::AppUsageError, "unknown option '-sync'"},
        {{"-platforms", "x"}, {}, Command::AppUsageError, "unknown option '-platforms'"},
    };
    for (const ToolkitCase& c : cases) {
        CCommandLineInfo info;
        info.Parse(c.arguments);
        EXPECT_EQ(info.m_nShellCommand, c.command) << c.arguments[0].str();
        EXPECT_EQ(info.m_toolkitArguments, c.toolkit) << c.arguments[0].str();
        EXPECT_EQ(info.m_strError.str(), c.error) << c.arguments[0].str();
    }
    CCommandLineInfo info;
    // The first "-platform" is the title's value, so a lookup has to step over values to find the
    // real options. Of the two real ones the later wins, giving "offscreen" and not "minimal". An
    // option that was not given yields an empty string.
    info.Parse({"-title", "-platform", "-platform", "minimal", "-platform=offscreen"});
    EXPECT_EQ(info.ToolkitValue("-platform").str(), "offscreen");
    EXPECT_EQ(info.ToolkitValue("-title").str(), "-platform");
    EXPECT_EQ(info.ToolkitValue("-display").str(), "");
}

// Qt reads the file a toolkit option names whole: only a regular file of a sane size gets to it,
// anything else (a device that never ends, a pipe, a folder, nothing) is a usage error.
TEST(CommandLineToolkitTest, AFileThatAnOptionNamesIsARegularFileOfASaneSize) {
    const TempHome home;
    const std::string sheet = home.Path() + "/sheet.qss";
    std::ofstream(sheet) << "QWidget { color: red }";
    const std::string big = home.Path() + "/big.qss";
    // Creates the file empty, because resize_file changes only a file that exists.
    std::ofstream(big).close();
    // One byte over the limit is the smallest size that must be refused. Growing the file this way
    // avoids writing megabytes of content.
    std::filesystem::resize_file(big, CCommandLineInfo::kMaxToolkitFileBytes + 1);
    const std::string pipe = home.Path() + "/pipe.qss";
    // Nothing ever writes to this pipe, so a plain open for reading would block and the test would
    // hang: the file's kind has to be found out without waiting on it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string missing = home.Path() + "/missing.png";
    // The temporary folder's path is known only at run time, so the expected messages leave ''
    // where the file's name belongs, and the loop fills it in.
    const ToolkitCase cases[] = {
        {{"-stylesheet", sheet}, {"-stylesheet", sheet}, Command::FileNew, ""},
        {{"-qwindowicon=" + sheet}, {"-qwindowicon", sheet}, Command::FileNew, ""},
        {{"-stylesheet", "/dev/zero"},
         {"-stylesheet", "/dev/zero"},
         Command::AppUsageError,
         "option '-stylesheet': '/dev/zero' is not a regular file"},
        {{"--stylesheet=" + pipe},
         {"-stylesheet", pipe},
         Command::AppUsageError,
         "option '-stylesheet': '' is not a regular file"},
        {{"-stylesheet", big},
         {"-stylesheet", big},
         Command::AppUsageError,
         "option '-stylesheet': '' is larger than 4 MiB"},
        {{"-icon", home.Path()},
         {"-icon", home.Path()},
         Command::AppUsageError,
         "option '-icon': '' is not a regular file"},
        {{"-qwindowicon", missing},
         {"-qwindowicon", missing},
         Command::AppUsageError,
         "option '-qwindowicon': '': No such file or directory"},
    };
    for (const ToolkitCase& c : cases) {
        CCommandLineInfo info;
        info.Parse(c.arguments);
        // The file is the last toolkit argument in each row, whether it was given after "=" or as
        // an argument of its own.
        const std::string named = c.toolkit.back().str();
        std::string error = c.error;
        // Puts the name between the two quotes: "option '-icon': '' is not a regular file" becomes
        // "option '-icon': '/tmp/x' is not a regular file" for /tmp/x. Rows without the empty
        // pair, such as the one for /dev/zero, stay as they are.
        if (const auto quotes = error.find("''"); quotes != std::string::npos)
            error.insert(quotes + 1, named);
        EXPECT_EQ(info.m_nShellCommand, c.command) << named;
        EXPECT_EQ(info.m_toolkitArguments, c.toolkit) << named;
        EXPECT_EQ(info.m_strError.str(), error) << named;
    }
}

// What the program hands the toolkit reaches it: the platform, the style, the direction.
TEST(CommandLineToolkitTest, TheToolkitTakesWhatItIsHanded) {
    CCommandLineInfo info;
    info.Parse({"-platform=minimal", "-style=Windows", "-reverse", "/home/u/a.skv"});
    // The first entry is the program's name, as in main's argv, which the toolkit does not read as
    // an option.
    std::vector<std::string> strings{"skelvor"};
    for (const CString& argument : info.m_toolkitArguments)
        strings.push_back(argument.str());
    // These pointers lead into the strings above, so the strings must not be added to or changed
    // in number from here on. QApplication needs argc and argv for as long as it lives; being
    // declared before it, they are destroyed after it.
    std::vector<char*> argv;
    for (std::string& argument : strings)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Counts the strings and not argv, which has the closing null as well: here 6, the program's
    // name and five toolkit arguments. QApplication takes the count by reference and lowers it to
    // 1 as it removes what it understood.
    int argc = static_cast<int>(strings.size());
    QApplication app(argc, argv.data());
    EXPECT_EQ(QGuiApplication::platformName(), "minimal");
    EXPECT_EQ(QApplication::style()->name(), "windows");
    EXPECT_TRUE(QGuiApplication::isRightToLeft());
    EXPECT_EQ(argc, 1) << "the toolkit took out every option it was given";
    EXPECT_EQ(info.m_strFileName.str(), "/home/u/a.skv");
}

struct FileCase {
    const char* name;
    // The last line of the expected message, in the program's own language.
    const char* reason; // empty: opens
};

// Builds a fresh folder with one file of each kind for each row, so that a row depends on nothing
// another one did.
class CheckDocumentFileTest : public ::testing::TestWithParam<FileCase> {
protected:
    void SetUp() override {
        m_dir = m_home.Path();
        // An empty file is enough: the check is about whether the file can be opened, not about
        // what it holds.
        std::ofstream(m_dir + "/a.skv") << "";
        std::ofstream(m_dir + "/locked.skv") << "";
        std::filesystem::permissions(m_dir + "/locked.skv", std::filesystem::perms::none);
        std::filesystem::create_directory(m_dir + "/folder.skv");
        ::mkfifo((m_dir + "/pipe.skv").c_str(), 0600);
        std::filesystem::create_symlink(m_dir + "/a.skv", m_dir + "/link.skv");
        // A link to itself. The target need not exist when the link is made, and following it
        // never reaches a file, so the system reports a loop.
        std::filesystem::create_symlink(m_dir + "/loop.skv", m_dir + "/loop.skv");
        // A socket, which refuses to be opened at all.
        sockaddr_un address{};
        // Fills in the address for this path as well as opening the socket, so it has to come
        // before the bind, which makes the socket's file in the folder.
        m_socket = OpenLocalSocket(m_dir + "/socket.skv", address);
        ::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    void TearDown() override { ::close(m_socket); }
    TempHome m_home;
    std::string m_dir;
    // Stays -1 if the setup ends before the socket is opened; closing that merely returns an
    // error.
    int m_socket = -1;
};

TEST_P(CheckDocumentFileTest, TellsWhetherAndWhyNot) {
    const FileCase& c = GetParam();
    // Permission bits do not hold back the superuser, so for it the locked file would open and the
    // row's expectation would not apply.
    if (std::string(c.name) == "locked.skv" && ::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const std::string path = m_dir + "/" + c.name;
    // A marker text that shows whether the check wrote to the error: it must leave it alone on
    // success and replace it on failure.
    CString error = "untouched";
    const bool ok = CheckDocumentFile(path, error);
    EXPECT_EQ(ok, *c.reason == '\0');
    if (ok) {
        EXPECT_EQ(error.str(), "untouched");
    } else {
        // The message names the path as it was passed in, with the reason on a line of its own.
        EXPECT_EQ(error.str(), "ファイル \"" + path + "\" を開けません。\n" + c.reason);
    }
}

// A path that goes through a regular file, "a.skv/below", counts as not found, just like a missing
// one. A link is judged by what it leads to, and a pipe and a socket share one reason although the
// system treats opening them differently.
INSTANTIATE_TEST_SUITE_P(
    Files, CheckDocumentFileTest,
    ::testing::Values(FileCase{"a.skv", ""}, FileCase{"link.skv", ""},
                      FileCase{"missing.skv", "ファイルが見つかりません。"},
                      FileCase{"a.skv/below", "ファイルが見つかりません。"},
                      FileCase{"folder.skv", "フォルダーはドキュメントとして開けません。"},
                      FileCase{"pipe.skv", "通常のファイルではありません。"},
                      FileCase{"socket.skv", "通常のファイルではありません。"},
                      FileCase{"loop.skv", "シンボリック リンクが循環しています。"},
                      FileCase{"locked.skv", "ファイルを読み取る権限がありません。"}));

} // namespace

namespace {

// One row for the options that watch the threads. Fields whose option is not given hold the
// defaults: no trace file, no statistics, no CPUs and a load of 0.
struct WatchCase {
    std::vector<CString> arguments;
    std::string traceFile; // relative ones are expected against the working folder
    bool stats;
    std::vector<int> cpus;
    int load;
    Command command;
};

// The first one or two CPUs this process may run on: --cpus takes only those (a build may run
// pinned to any CPUs, taskset or a container's cpuset).
std::vector<int> AllowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    // Stops at two CPUs, lowest number first. If the system call fails the list stays empty, which
    // the test below asserts against before it uses the first entry.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
    return cpus;
}

// The options that watch the threads stand beside the document file and take their values
// either way; what follows "--" is a file name.
TEST(CommandLineWatchTest, OptionsTakeTheirValuesAndLeaveTheFileAlone) {
    const std::vector<int> allowed = AllowedCpus();
    ASSERT_FALSE(allowed.empty());
    // The list in the form --cpus takes: "2,5" when the process may use CPUs 2 and 5, or just "2"
    // when it has one.
    std::string list = std::to_string(allowed.front());
    if (allowed.size() > 1)
        list += "," + std::to_string(allowed[1]);
    // In the last row "--trace" lacks its value, which makes a usage error, yet the load of 3 read
    // before it is kept. In the third, "--stats" after "--" is the document's name, so the
    // statistics stay off.
    const WatchCase cases[] = {
        {{"--trace", "t.json", "--stats", "--cpus", CString(list), "--load=2", "a.skv"},
         "t.json",
         true,
         allowed,
         2,
         Command::FileOpen},
        {{"--trace=/tmp/x.json", CString("--cpus=" + std::to_string(allowed.front())), "--load",
          "0"},
         "/tmp/x.json",
         false,
         {allowed.front()},
         0,
         Command::FileNew},
        {{"--", "--stats"}, "", false, {}, 0, Command::FileOpen},
        {{"--load", "3", "--trace"}, "", false, {}, 3, Command::AppUsageError},
    };
    for (const WatchCase& c : cases) {
        CCommandLineInfo info;
        info.Parse(c.arguments);
        const std::string expected =
            c.traceFile.empty() || c.traceFile[0] == '/'
                ? c.traceFile
                : std::filesystem::current_path().string() + "/" + c.traceFile;
        EXPECT_EQ(info.m_nShellCommand, c.command) << c.arguments[0].str();
        EXPECT_EQ(info.m_strTraceFile.str(), expected) << c.arguments[0].str();
        EXPECT_EQ(info.m_bStats, c.stats) << c.arguments[0].str();
        EXPECT_EQ(info.m_cpus, c.cpus) << c.arguments[0].str();
        EXPECT_EQ(info.m_nLoad, c.load) << c.arguments[0].str();
    }
}

} // namespace
