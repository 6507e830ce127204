/*
 * Turns the arguments into one command plus a file name or an error text, in a single pass from
 * left to right that stops at the first help, version or error.
 */
#include "platform/CCommandLineInfo.h"

#include <QDir>
#include <QFileInfo>

void CCommandLineInfo::Parse(const std::vector<CString>& args) {
    m_nShellCommand = FileNew;
    bool optionsEnded = false;
    for (const CString& arg : args) {
        const std::string& a = arg.str();
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (a == "--help" || a == "-h")) {
            m_nShellCommand = AppHelp;
            return;
        } else if (!optionsEnded && a == "--version") {
            m_nShellCommand = AppVersion;
            // Returning here leaves later arguments unread, so a bad option after this one is not
            // reported.
            return;
        } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            // A lone "-" fails the size test and counts as a file name.
            m_nShellCommand = AppUsageError;
            m_strError.Format("unknown option '%s'", a.c_str());
            return;
        } else if (m_nShellCommand == FileOpen) {
            m_nShellCommand = AppUsageError;
            m_strError = "only one file can be opened";
            return;
        } else {
            m_nShellCommand = FileOpen;
            // Made absolute now, against the current directory at parsing time.
            m_strFileName =
                CString(QFileInfo(QString::fromStdString(a)).absoluteFilePath().toStdString());
        }
    }
}
