#pragma once
// The parsed command line of the program.

#include "platform/CString.h"

#include <vector>

class CCommandLineInfo {
public:
    enum Command { FileNew, FileOpen, FileNothing, AppHelp, AppVersion, AppUsageError };

    // Parses the arguments after the program name (Qt's own already removed).
    void Parse(const std::vector<CString>& args);

    Command m_nShellCommand = FileNew;
    CString m_strFileName;
    CString m_strError; // for AppUsageError
};
