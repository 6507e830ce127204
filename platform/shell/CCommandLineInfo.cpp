#include "platform/shell/CCommandLineInfo.h"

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
    std::vector<std::string> files;
    bool options = true;
    for (const CString& text : arguments) {
        const std::string& argument = text.str();
        if (options && argument == "--") {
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
        std::fprintf(err, "skelvor: %s\nTry 'skelvor --help' for more information.\n",
                     m_strError.c_str());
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
    return "Usage: skelvor [OPTION]... [FILE.skv]\n"
           "Steer the runner dot around the turning globes; every animated thing draws from a\n"
           "thread of its own. FILE.skv is a Skelv document to open; when Skelvor already runs,\n"
           "the running instance opens it.\n"
           "\n"
           "Options:\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "      --         end of options: what follows is a file name\n"
           "\n"
           "The options of the Qt window system, such as -platform NAME and -display DISPLAY,\n"
           "are accepted as well.\n"
           "\n"
           "Environment:\n"
           "  SKELVOR_MIDI_DEVICE  the MIDI output to play the music on: its index, or its name;\n"
           "                       0 (the default) is the first that opens; \"none\" for silence\n";
}

CString CCommandLineInfo::VersionText() {
    return "Skelvor " SKELVOR_VERSION;
}
