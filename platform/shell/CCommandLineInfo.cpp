// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/shell/CCommandLineInfo.h"

#include "platform/base/ProgramInfo.h"
#include "platform/kernel/CpuList.h"

#include <charconv>
#include <filesystem>
#include <system_error>

namespace {

// The path made absolute against the working folder, with "." steps left out; ".." stays, since
// it means something else behind a symbolic link.
std::string Absolute(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        return path;
    std::filesystem::path result;
    for (const auto& step : absolute) {
        if (step != ".")
            result /= step;
    }
    return result.string();
}

} // namespace

void CCommandLineInfo::Parse(int argc, const char* const* argv) {
    std::vector<CString> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i] ? argv[i] : "");
    Parse(arguments);
}

void CCommandLineInfo::Parse(const std::vector<CString>& arguments) {
    m_nShellCommand = FileNew;
    m_strFileName = {};
    m_strError = {};
    m_strTraceFile = {};
    m_bStats = false;
    m_cpus.clear();
    m_nLoad = 0;
    std::vector<std::string> files;
    bool options = true;
    const auto fail = [this](const std::string& error) {
        m_nShellCommand = AppUsageError;
        m_strError = error;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i].str();
        // An option with a value: "--name VALUE" or "--name=VALUE".
        std::string value;
        const auto takes = [&](const char* name) {
            const std::string option = name;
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
            value = arguments[++i].str();
            return true;
        };
        if (options && takes("--trace")) {
            if (m_nShellCommand == AppUsageError)
                return;
            if (value.empty())
                return fail("option '--trace' needs a file name");
            m_strTraceFile = Absolute(value);
        } else if (options && argument == "--stats") {
            m_bStats = true;
        } else if (options && takes("--cpus")) {
            if (m_nShellCommand == AppUsageError)
                return;
            std::string error;
            if (!ParseCpuList(value, m_cpus, error))
                return fail("option '--cpus': " + error);
        } else if (options && takes("--load")) {
            if (m_nShellCommand == AppUsageError)
                return;
            int n = -1;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (ec != std::errc() || end != value.data() + value.size() || n < 0 || n > kMaxLoad)
                return fail("option '--load': '" + value + "' is no number of threads from 0 to " +
                            std::to_string(kMaxLoad));
            m_nLoad = n;
        } else if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "--help" || argument == "-h")) {
            m_nShellCommand = AppHelp;
            return;
        } else if (options && argument == "--version") {
            m_nShellCommand = AppVersion;
            return;
        } else if (options && argument.size() > 1 && argument[0] == '-') {
            m_nShellCommand = AppUsageError;
            m_strError = "unknown option '" + argument + "'";
            return;
        } else {
            files.push_back(argument);
        }
    }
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
        std::fprintf(err, "%s: %s\nTry '%s --help' for more information.\n",
                     GetProgramInfo().command.c_str(), m_strError.c_str(),
                     GetProgramInfo().command.c_str());
        std::fflush(err);
        return 2;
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
