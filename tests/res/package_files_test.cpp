// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// The files that install with the program: valid by the desktop's own tools, and saying the
// same as the program's run-time registration.
#include "platform/shell/CCommandLineInfo.h"
#include "platform/shell/ShellFileTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sys/wait.h>

namespace {

// The source tree (not __FILE__: a package build maps that to a relative path).
const std::filesystem::path kSource = SKELVOR_SOURCE_DIR;
const std::filesystem::path kRes = kSource / "res";
const std::filesystem::path kDebian = kSource / "debian";

constexpr const char* kDocString =
    "Skelvor\n\nSkelv\nSkelv ﾌｧｲﾙ (*.skv)\n.skv\nSkelvor.Document\nSkelv Document";

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The value of key in a desktop entry's text, or "" when it has none.
std::string Value(const std::string& entry, const std::string& key) {
    const std::string start = "\n" + key + "=";
    const auto at = entry.find(start);
    if (at == std::string::npos)
        return {};
    const auto from = at + start.size();
    return entry.substr(from, entry.find('\n', from) - from);
}

struct ToolRun {
    int status = -1;
    std::string output;
};

// Runs command in a shell; output is its stdout, and its stderr too unless dropped.
ToolRun Shell(const std::string& command, bool withStderr = true) {
    ToolRun run;
    FILE* pipe = popen((command + (withStderr ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        run.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool Installed(const char* tool) {
    return Shell(std::string("command -v ") + tool).status == 0;
}

std::string Quoted(const std::filesystem::path& path) {
    return ShellFileTypes::QuoteExecArgument(path.string());
}

// Each installed data file passes its validator without a complaint, warnings included.
struct Validator {
    const char* tool;
    const char* command; // %s: the file
    const char* file;
};

class PackageFileValidTest : public ::testing::TestWithParam<Validator> {};

TEST_P(PackageFileValidTest, HasNoComplaint) {
    const Validator& v = GetParam();
    if (!Installed(v.tool))
        GTEST_SKIP() << v.tool << " is not installed";
    char command[1024];
    std::snprintf(command, sizeof command, v.command, Quoted(kRes / v.file).c_str());
    const ToolRun run = Shell(command);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("W:"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Files, PackageFileValidTest,
    ::testing::Values(
        Validator{"appstreamcli", "appstreamcli validate --no-net --pedantic %s",
                  "org.tolvane.skelvor.metainfo.xml"},
        Validator{"desktop-file-validate", "desktop-file-validate %s", "skelvor.desktop"},
        // man prints its warnings to stderr and still succeeds: any output is a complaint.
        Validator{"man", "MANWIDTH=80 man --warnings -l %s 2>&1 >/dev/null | (! grep .)",
                  "skelvor.6"}));

TEST(PackageFilesTest, MimePackageIsTheOneTheProgramRegisters) {
    const ShellFileTypes types(ShellFileTypes::DocString::Parse(kDocString), "/usr/games/skelvor");
    EXPECT_EQ(ReadFile(kRes / "skelvor-mime.xml"), types.MimePackage());
}

TEST(PackageFilesTest, DesktopEntryAgreesWithTheRegistration) {
    const ShellFileTypes types(ShellFileTypes::DocString::Parse(kDocString), "/usr/games/skelvor");
    const std::string packaged = "\n" + ReadFile(kRes / "skelvor.desktop");
    const std::string registered = "\n" + types.DesktopEntry();
    for (const char* key : {"Name", "Icon", "MimeType", "Type"})
        EXPECT_EQ(Value(packaged, key), Value(registered, key)) << key;
    // The package rewrites this Exec with the installed binary's full path.
    EXPECT_EQ(Value(packaged, "Exec"), "skelvor %f");
    EXPECT_EQ(std::filesystem::path(types.GetDesktopFilePath().str()).filename(),
              "skelvor.desktop");
}

TEST(PackageFilesTest, MetainfoNamesTheDesktopEntryAndTheFileType) {
    const std::string metainfo = ReadFile(kRes / "org.tolvane.skelvor.metainfo.xml");
    EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">skelvor.desktop</launchable>"),
              std::string::npos);
    EXPECT_NE(metainfo.find("<mediatype>application/x-skelvor</mediatype>"), std::string::npos);
}

// The version is the newest entry's of debian/changelog: the program reports it, and the newest
// release in the metainfo and the manual page's header name it, the release with that entry's
// date.
TEST(PackageFilesTest, FilesNameTheChangelogsVersion) {
    const std::string changelog = ReadFile(kDebian / "changelog");
    std::smatch entry;
    ASSERT_TRUE(std::regex_search(changelog, entry,
                                  std::regex(R"(^skelvor \(([0-9.]+)\) [\s\S]*?\n -- [^\n]*>  )"
                                             R"(\w{3}, (\d\d) (\w{3}) (\d{4}) )")))
        << changelog.substr(0, 200);
    const std::string version = entry[1];
    constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto month = std::find(kMonths.begin(), kMonths.end(), entry[3].str()) - kMonths.begin();
    ASSERT_LT(month, 12) << entry[3];
    char date[16];
    std::snprintf(date, sizeof date, "%s-%02d-%s", entry[4].str().c_str(), int(month) + 1,
                  entry[2].str().c_str());

    const ToolRun run = Shell(Quoted(SKELVOR_BINARY) + " --version", false);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "Skelvor " + version + "\n");
    const std::string metainfo = ReadFile(kRes / "org.tolvane.skelvor.metainfo.xml");
    std::smatch newest;
    ASSERT_TRUE(std::regex_search(
        metainfo, newest,
        std::regex(R"re(<releases>\s*<release version="([^"]*)" date="([^"]*)")re")));
    EXPECT_EQ(newest[1], version);
    EXPECT_EQ(newest[2], date);
    EXPECT_NE(ReadFile(kRes / "skelvor.6").find("\n.TH SKELVOR 6 "), std::string::npos);
    EXPECT_NE(ReadFile(kRes / "skelvor.6").find("\"Skelvor " + version + "\""), std::string::npos);
}

// The copyright file's stanza for each installed file that names its own licence (an SPDX header)
// gives that licence, and the metainfo's metadata licence is the one its header names.
TEST(PackageFilesTest, CopyrightFileGivesEachInstalledFilesLicence) {
    const std::string copyright = ReadFile(kDebian / "copyright");
    const std::regex header(R"(SPDX-License-Identifier: (\S+))");
    for (const char* file :
         {"org.tolvane.skelvor.metainfo.xml", "skelvor.desktop", "skelvor-mime.xml", "skelvor.6"}) {
        const std::string text = ReadFile(kRes / file);
        std::smatch own;
        if (!std::regex_search(text, own, header))
            continue;
        // The last stanza whose Files names the file, else "Files: *".
        std::string licence;
        const std::regex stanza(R"((?:^|\n)Files: ([^\n]*)\n(?:[^\n]+\n)*?License: ([^\n]+))");
        for (auto it = std::sregex_iterator(copyright.begin(), copyright.end(), stanza);
             it != std::sregex_iterator(); ++it) {
            const std::string files = (*it)[1];
            if (files == "*" ||
                (" " + files + " ").find(" res/" + std::string(file) + " ") != std::string::npos)
                licence = (*it)[2];
        }
        EXPECT_EQ(licence, own[1].str()) << file;
        EXPECT_NE(copyright.find("\nLicense: " + own[1].str() + "\n "), std::string::npos)
            << "no text of " << own[1] << " in debian/copyright";
    }
    const std::string metainfo = ReadFile(kRes / "org.tolvane.skelvor.metainfo.xml");
    std::smatch own;
    ASSERT_TRUE(std::regex_search(metainfo, own, header));
    EXPECT_NE(metainfo.find("<metadata_license>" + own[1].str() + "</metadata_license>"),
              std::string::npos);
}

// The options (-x, --xyz) and the program's variables (SKELVOR_...) named in text, the manual
// page's escapes taken out.
std::set<std::string> NamedOptions(std::string text) {
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
    std::set<std::string> names;
    const std::regex name(R"((^|[^\w-])(--?[a-z][a-z-]*|SKELVOR_[A-Z_]+))");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), name);
         it != std::sregex_iterator(); ++it)
        names.insert((*it)[2].str());
    return names;
}

// The text of a manual page's section, from its .SH line to the next.
std::string Section(const std::string& page, const std::string& title) {
    const auto from = page.find("\n.SH " + title + "\n");
    if (from == std::string::npos)
        return {};
    return page.substr(from, page.find("\n.SH ", from + 1) - from);
}

// Every option and variable that --help names has its place in the manual page, and the manual
// documents none that --help leaves out; --help names every toolkit option the parse takes.
TEST(PackageFilesTest, ManualDocumentsWhatHelpNames) {
    const ToolRun help = Shell(Quoted(SKELVOR_BINARY) + " --help", false);
    ASSERT_EQ(help.status, 0) << help.output;
    const std::string page = ReadFile(kRes / "skelvor.6");
    const std::set<std::string> inHelp = NamedOptions(help.output);
    EXPECT_GT(inHelp.count("--trace") + inHelp.count("-platform") + inHelp.count("SKELVOR_TRACE"),
              2u);
    for (const CString& option : CCommandLineInfo::ToolkitOptionNames())
        EXPECT_EQ(inHelp.count(option.str()), 1u) << option.str();
    std::set<std::string> inManual = NamedOptions(Section(page, "OPTIONS"));
    for (const std::string& name : NamedOptions(Section(page, "ENVIRONMENT")))
        if (name.rfind("SKELVOR_", 0) == 0)
            inManual.insert(name);
    EXPECT_EQ(inHelp, inManual);
}

} // namespace
