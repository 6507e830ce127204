// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/shell/CCommandLineInfo.h"

#include "platform/base/ProgramInfo.h"
#include "platform/kernel/CpuList.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>

#include <sys/stat.h>

namespace {

// The options that Qt's application object and its X11 platform plugin take out of argv.
// Qt takes a value only as the next argument (except for -style and -stylesheet), so "=VALUE"
// is split off for it. The X11-only ones are left alone by the other platforms. Qt reads the
// file that some of them name whole, whatever it is.
struct ToolkitOption {
    const char* name;
    bool takesValue;
    // Defaults to false so that the table rows with two initialisers skip the file check in
    // TakeToolkitOption.
    bool namesFile = false;
};
// Names stand here with a single dash, as TakeToolkitOption drops a second one before it compares.
// ToolkitValue and ToolkitOptionNames read the same table, so a new row takes effect in parsing,
// lookup and listing at once.
constexpr ToolkitOption kToolkitOptions[] = {
    {"-platform", true},
    {"-platformpluginpath", true},
    {"-platformtheme", true},
    {"-plugin", true},
    {"-display", true},
    {"-qwindowgeometry", true},
    {"-geometry", true},
    {"-qwindowtitle", true},
    {"-title", true},
    {"-qwindowicon", true, true},
    {"-icon", true, true},
    {"-name", true},
    {"-visual", true},
    {"-style", true},
    {"-stylesheet", true, true},
    {"-session", true},
    {"-reverse", false},
    {"-widgetcount", false},
    {"-nograb", false},
    {"-dograb", false},
};

// What keeps the file a toolkit option names from being read: "" when it is a regular file of
// at most kMaxToolkitFileBytes. Looked at without opening it, as a pipe or device would wait or
// never end.
std::string ToolkitFileProblem(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link to a regular file passes; a missing file or a dangling link
    // ends here with the system's reason.
    if (::stat(path.c_str(), &info) != 0)
        return "'" + path + "': " + std::strerror(errno);
    // The type is tested before the size, since st_size of a pipe or device does not tell how much
    // a read would yield.
    if (!S_ISREG(info.st_mode))
        return "'" + path + "' is not a regular file";
    // The limit itself is allowed. The shift turns bytes back into MiB for the message: 4 << 20
    // bytes shows as 4.
    if (info.st_size > CCommandLineInfo::kMaxToolkitFileBytes)
        return "'" + path + "' is larger than " +
               std::to_string(CCommandLineInfo::kMaxToolkitFileBytes >> 20) + " MiB";
    return {};
}

// The path made absolute against the working folder, with "." steps left out; ".." stays, since
// it means something else behind a symbolic link.
std::string Absolute(const std::string& path) {
    // With an error_code the call reports failure instead of throwing; the path then stays as it
    // was given.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        return path;
    std::filesystem::path result;
    for (const auto& step : absolute) {
        // Run in /home/u, "./a/../b" becomes "/home/u/a/../b": the "." goes, the ".." is kept.
        if (step != ".")
            result /= step;
    }
    return result.string();
}

} // namespace

void CCommandLineInfo::Parse(int argc, const char* const* argv) {
    std::vector<CString> arguments;
    // Starts at 1 to leave out the program name; with argc 0 or 1 the list is empty and the result
    // is FileNew.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i] ? argv[i] : "");
    Parse(arguments);
}

void CCommandLineInfo::Parse(const std::vector<CString>& arguments) {
    // Every result is reset first, so one object can parse again. The tests for AppUsageError in
    // the loop also rely on this, as they would otherwise see a failure left from an earlier call.
    m_nShellCommand = FileNew;
    m_strFileName = {};
    m_strError = {};
    m_strTraceFile = {};
    m_bStats = false;
    m_bWatch = false;
    m_cpus.clear();
    m_nLoad = 0;
    m_toolkitArguments.clear();
    std::vector<std::string> files;
    bool options = true;
    // Only records the error. The caller has to return as well, or the checks after the loop could
    // replace the command with FileOpen.
    const auto fail = [this](const std::string& error) {
        m_nShellCommand = AppUsageError;
        m_strError = error;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i].str();
        // An option with a value: "--name VALUE" or "--name=VALUE".
        std::string value;
        // Tries the current argument as the named option and leaves its value in value, moving i
        // on when the value is the next argument. It also returns true when the value is missing,
        // so each caller must look for AppUsageError before using value.
        const auto takes = [&](const char* name) {
            const std::string option = name;
            // The "=" is part of the comparison, so "--trace=out" matches and "--tracer=out" does
            // not. "--trace=" matches with an empty value.
            if (argument.compare(0, option.size() + 1, option + "=") == 0) {
                value = argument.substr(option.size() + 1);
                return true;
            }
            if (argument != option)
                return false;
            if (i + 1 >= arguments.size()) {
                fail("option '" + option + "' needs a value");
                return true;
            }
            // The next argument is taken whatever it looks like: "--trace --stats" names a trace
            // file "--stats" and does not turn the summary on.
            value = arguments[++i].str();
            return true;
        };
        // options is tested first because takes can move i; after "--" the same text must fall
        // through to the file names.
        if (options && takes("--trace")) {
            if (m_nShellCommand == AppUsageError)
                return;
            if (value.empty())
                return fail("option '--trace' needs a file name");
            m_strTraceFile = Absolute(value);
        } else if (options && argument == "--stats") {
            m_bStats = true;
        } else if (options && argument == "--watch") {
            m_bWatch = true;
        } else if (options && takes("--cpus")) {
            if (m_nShellCommand == AppUsageError)
                return;
            std::string error;
            // A CPU the process cannot have is a usage error too, told before anything opens.
            if (!ParseCpuList(value, m_cpus, error) || !CpusAvailable(m_cpus, error))
                return fail("option '--cpus': " + error);
        } else if (options && takes("--load")) {
            if (m_nShellCommand == AppUsageError)
                return;
            int n = -1;
            // from_chars takes no leading space or plus sign and stops at the first character that
            // doesn't fit, hence the test of end: "8" gives 8, while "8x", "+8", an empty value,
            // "-1" and "257" are refused. A number too large for int comes back as an error in ec.
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (ec != std::errc() || end != value.data() + value.size() || n < 0 || n > kMaxLoad)
                return fail("option '--load': '" + value + "' is no number of threads from 0 to " +
                            std::to_string(kMaxLoad));
            m_nLoad = n;
        } else if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "--help" || argument == "-h")) {
            // Ends parsing at once, so the first deciding argument wins: "--help --bogus" prints
            // the usage, "--bogus --help" is an error. File names seen so far are not checked.
            m_nShellCommand = AppHelp;
            return;
        } else if (options && argument == "--version") {
            m_nShellCommand = AppVersion;
            return;
        } else if (options && TakeToolkitOption(arguments, i)) {
            if (m_nShellCommand == AppUsageError)
                return;
        } else if (options && argument.size() > 1 && argument[0] == '-') {
            m_nShellCommand = AppUsageError;
            m_strError = "unknown option '" + argument + "'";
            return;
        } else {
            // Takes plain names, a lone "-", an empty argument and everything after "--". They are
            // only collected here, as a later option may still decide the command.
            files.push_back(argument);
        }
    }
    // Reached only when no argument ended the parse. With no file the command stays FileNew.
    if (files.size() > 1) {
        m_nShellCommand = AppUsageError;
        m_strError = "more than one file named: '" + files[1] + "'";
    } else if (files.size() == 1 && files[0].empty()) {
        m_nShellCommand = AppUsageError;
        m_strError = "the file name is empty";
    } else if (files.size() == 1) {
        m_nShellCommand = FileOpen;
        m_strFileName = Absolute(files[0]);
    }
}

// Qt takes its options with one dash or two; the program's own are all longer than the dash.
bool CCommandLineInfo::TakeToolkitOption(const std::vector<CString>& arguments, std::size_t& i) {
    const std::string& argument = arguments[i].str();
    // "--style" and "-style" both become "-style", the form kept in m_toolkitArguments.
    const std::string bare = argument.compare(0, 2, "--") == 0 ? argument.substr(1) : argument;
    for (const ToolkitOption& option : kToolkitOptions) {
        const std::string name = option.name;
        if (bare == name) {
            m_toolkitArguments.emplace_back(name);
            if (!option.takesValue)
                return true;
            if (i + 1 >= arguments.size()) {
                m_nShellCommand = AppUsageError;
                m_strError = "option '" + argument + "' needs a value";
                return true;
            }
            // Moves the caller's i onto the value, so Parse does not read it as an argument of its
            // own.
            m_toolkitArguments.push_back(arguments[++i]);
        } else if (option.takesValue && bare.compare(0, name.size() + 1, name + "=") == 0) {
            // "--style=fusion" is stored as "-style" and "fusion". Matching up to the "=" keeps
            // "-stylesheet=x" from being taken for "-style".
            m_toolkitArguments.emplace_back(name);
            m_toolkitArguments.emplace_back(bare.substr(name.size() + 1));
        } else {
            continue;
        }
        // Both ways of giving a value put it last in the list, so back() is the file name here.
        if (option.namesFile) {
            if (const std::string problem = ToolkitFileProblem(m_toolkitArguments.back().str());
                !problem.empty()) {
                m_nShellCommand = AppUsageError;
                m_strError = "option '" + name + "': " + problem;
            }
        }
        // True means the argument was recognised, even if its value was bad; Parse tells the two
        // apart by AppUsageError.
        return true;
    }
    return false;
}

bool CCommandLineInfo::AnswersOnly() const {
    return m_nShellCommand == AppHelp || m_nShellCommand == AppVersion ||
           m_nShellCommand == AppUsageError;
}

CString CCommandLineInfo::ToolkitValue(const char* name) const {
    CString value;
    // Walks the list option by option rather than searching for name, as a value may look like an
    // option: in "-title", "-style" the second entry is a title. The walk goes on after a match so
    // that a later one replaces it.
    for (std::size_t i = 0; i < m_toolkitArguments.size(); ++i) {
        const std::string& option = m_toolkitArguments[i].str();
        const bool takesValue =
            std::any_of(std::begin(kToolkitOptions), std::end(kToolkitOptions),
                        [&](const ToolkitOption& o) { return o.takesValue && option == o.name; });
        // Passes over options without a value, and one left last in the list because its value was
        // missing.
        if (!takesValue || i + 1 >= m_toolkitArguments.size())
            continue;
        if (option == name)
            value = m_toolkitArguments[i + 1];
        // Steps over the value just dealt with.
        ++i;
    }
    return value;
}

std::vector<CString> CCommandLineInfo::ToolkitOptionNames() {
    std::vector<CString> names;
    for (const ToolkitOption& option : kToolkitOptions)
        names.emplace_back(option.name);
    return names;
}

int CCommandLineInfo::PrintInformation(std::FILE* out, std::FILE* err) const {
    switch (m_nShellCommand) {
    case AppHelp:
        std::fputs(UsageText().c_str(), out);
        std::fflush(out);
        return 0;
    case AppVersion:
        std::fprintf(out, "%s\n", VersionText().c_str());
        std::fflush(out);
        return 0;
    case AppUsageError:
        // The command name comes from GetProgramInfo, as Parse does not keep argv[0].
        std::fprintf(err, "%s: %s\nTry '%s --help' for more information.\n",
                     GetProgramInfo().command.c_str(), m_strError.c_str(),
                     GetProgramInfo().command.c_str());
        std::fflush(err);
        return 2;
    // These are listed instead of using a default, so that a compiler can warn when a new Command
    // is not handled here.
    case FileNew:
    case FileOpen:
    case FileNothing:
        break;
    }
    return -1;
}

CString CCommandLineInfo::UsageText() {
    return GetProgramInfo().usage;
}

CString CCommandLineInfo::VersionText() {
    const ProgramInfo& program = GetProgramInfo();
    return program.name.str() + " " + program.version.str();
}
