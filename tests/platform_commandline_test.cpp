// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/shell/CCommandLineInfo.h"
#include "platform/shell/CheckDocumentFile.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using Command = CCommandLineInfo::Command;

// An exitCode of -1 stands for a command that prints nothing, 0 for text on the output stream and
// 2 for text on the error stream.
struct ParseCase {
    std::vector<CString> arguments;
    Command command;
    std::string file; // relative ones are expected against the working folder
    int exitCode;     // of PrintInformation
};

class CommandLineTest : public ::testing::TestWithParam<ParseCase> {};

// Each case is parsed once, and the same object is then asked to print, so the stored command and
// the printed result are checked together.
TEST_P(CommandLineTest, ParsesIntoCommandFileAndExitCode) {
    const ParseCase& c = GetParam();
    CCommandLineInfo info;
    info.Parse(c.arguments);
    EXPECT_EQ(info.m_nShellCommand, c.command);
    // An empty name and an absolute path are compared as they stand. A relative one gets the
    // working folder in front, so with /w as working folder "a.skv" is expected as "/w/a.skv".
    const std::string expected = c.file.empty() || c.file[0] == '/'
                                     ? c.file
                                     : std::filesystem::current_path().string() + "/" + c.file;
    EXPECT_EQ(info.m_strFileName.str(), expected);

    // Both streams start empty, so a position above zero after the call means that something was
    // written. The positions have to be read before the streams are closed.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(info.PrintInformation(out, err), c.exitCode);
    const bool printedOut = std::ftell(out) > 0;
    const bool printedErr = std::ftell(err) > 0;
    std::fclose(out);
    std::fclose(err);
    // Taken together, these two checks also require that the other stream stays empty, and that
    // both do for -1.
    EXPECT_EQ(printedOut, c.exitCode == 0);
    EXPECT_EQ(printedErr, c.exitCode == 2);
}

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
    for (const char* part : {"skelvor [OPTION]... [FILE.skv]", "--help", "--version",
                             "SKELVOR_MIDI_DEVICE", "\"none\""})
        EXPECT_NE(usage.find(part), std::string::npos) << part;

    CCommandLineInfo info;
    info.Parse({"--bogus"});
    std::FILE* err = std::tmpfile();
    // A usage error prints only to the second stream, so stdout can be passed for the first.
    info.PrintInformation(stdout, err);
    // A stream that was written to must be repositioned before it is read, and the message starts
    // at the beginning.
    std::rewind(err);
    char line[200] = {};
    // Only the first line is compared. fgets keeps the line break, which is why the expected text
    // ends with one.
    ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
    std::fclose(err);
    EXPECT_STREQ(line, "skelvor: unknown option '--bogus'\n");
}

// What the application object leaves of argv is what the program parses.
TEST(CommandLineTextTest, WindowSystemOptionsAreTakenByTheApplicationObject) {
    // The array ends with a null pointer, as the argv of main does, and argc does not count it.
    char* argv[] = {const_cast<char*>("skelvor"),       const_cast<char*>("-platform"),
                    const_cast<char*>("offscreen"),     const_cast<char*>("-reverse"),
                    const_cast<char*>("/home/u/a.skv"), nullptr};
    // QApplication takes argc by reference and lowers it when it removes its own options, so this
    // must be a variable that outlives the object.
    int argc = 5;
    // This has to run before Parse. It takes out -platform with its value and -reverse, which
    // leaves the program name and the file, so argc drops from 5 to 2.
    QApplication app(argc, argv);
    CCommandLineInfo info;
    info.Parse(argc, argv);
    EXPECT_EQ(info.m_nShellCommand, Command::FileOpen);
    EXPECT_EQ(info.m_strFileName.str(), "/home/u/a.skv");
}

// The name is relative to the test folder, and the reason is the last line of the expected
// message.
struct FileCase {
    const char* name;
    const char* reason; // empty: opens
};

class CheckDocumentFileTest : public ::testing::TestWithParam<FileCase> {
protected:
    // Sets up one entry for each outcome. "missing.skv" and "a.skv/below" are left out on purpose,
    // as their cases need paths that do not exist. The pipe has no writer, so opening it for
    // reading in the usual blocking way would hang.
    void SetUp() override {
        m_dir = m_home.Path();
        std::ofstream(m_dir + "/a.skv") << "";
        std::ofstream(m_dir + "/locked.skv") << "";
        std::filesystem::permissions(m_dir + "/locked.skv", std::filesystem::perms::none);
        std::filesystem::create_directory(m_dir + "/folder.skv");
        ::mkfifo((m_dir + "/pipe.skv").c_str(), 0600);
        std::filesystem::create_symlink(m_dir + "/a.skv", m_dir + "/link.skv");
        // The link points to itself, so following it never reaches a file.
        std::filesystem::create_symlink(m_dir + "/loop.skv", m_dir + "/loop.skv");
    }
    TempHome m_home;
    std::string m_dir;
};

TEST_P(CheckDocumentFileTest, TellsWhetherAndWhyNot) {
    const FileCase& c = GetParam();
    // Permission bits do not stop root from reading, so this case could not fail as expected.
    if (std::string(c.name) == "locked.skv" && ::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const std::string path = m_dir + "/" + c.name;
    // The marker text shows whether the call wrote to the string: success must leave it alone,
    // failure must replace it.
    CString error = "untouched";
    const bool ok = CheckDocumentFile(path, error);
    EXPECT_EQ(ok, *c.reason == '\0');
    if (ok) {
        EXPECT_EQ(error.str(), "untouched");
    } else {
        EXPECT_EQ(error.str(), "ファイル \"" + path + "\" を開けません。\n" + c.reason);
    }
}

// A link to a good file opens like the file itself. A path that goes on below a regular file is
// reported as not found, just like a missing one.
INSTANTIATE_TEST_SUITE_P(
    Files, CheckDocumentFileTest,
    ::testing::Values(FileCase{"a.skv", ""}, FileCase{"link.skv", ""},
                      FileCase{"missing.skv", "ファイルが見つかりません。"},
                      FileCase{"a.skv/below", "ファイルが見つかりません。"},
                      FileCase{"folder.skv", "フォルダーはドキュメントとして開けません。"},
                      FileCase{"pipe.skv", "通常のファイルではありません。"},
                      FileCase{"loop.skv", "シンボリック リンクが循環しています。"},
                      FileCase{"locked.skv", "ファイルを読み取る権限がありません。"}));

} // namespace

namespace {

struct WatchCase {
    std::vector<CString> arguments;
    std::string traceFile; // relative ones are expected against the working folder
    bool stats;
    std::vector<int> cpus;
    int load;
    Command command;
};

// The options that watch the threads stand beside the document file and take their values
// either way; what follows "--" is a file name.
TEST(CommandLineWatchTest, OptionsTakeTheirValuesAndLeaveTheFileAlone) {
    // The first two cases give each option that takes a value in both forms, "--load=2" and
    // "--load 0". The range "0-1" becomes the list 0, 1. In the last case --trace has no value,
    // which is a usage error, yet the load of 3 read before it is kept.
    const WatchCase cases[] = {
        {{"--trace", "t.json", "--stats", "--cpus", "0-1", "--load=2", "a.skv"},
         "t.json",
         true,
         {0, 1},
         2,
         Command::FileOpen},
        {{"--trace=/tmp/x.json", "--cpus=0", "--load", "0"},
         "/tmp/x.json",
         false,
         {0},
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
        // The first argument labels a failure, so each case needs at least one.
        EXPECT_EQ(info.m_nShellCommand, c.command) << c.arguments[0].str();
        EXPECT_EQ(info.m_strTraceFile.str(), expected) << c.arguments[0].str();
        EXPECT_EQ(info.m_bStats, c.stats) << c.arguments[0].str();
        EXPECT_EQ(info.m_cpus, c.cpus) << c.arguments[0].str();
        EXPECT_EQ(info.m_nLoad, c.load) << c.arguments[0].str();
    }
}

} // namespace
