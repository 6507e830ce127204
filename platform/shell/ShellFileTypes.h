// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// Registration of the document type with the desktop: a shared-mime-info package, a desktop
// entry that opens such files with the running executable (and names it in TryExec, so that a
// menu leaves the entry out once that executable is gone), and the icons, all under the user's
// XDG data folder (~/.local/share when XDG_DATA_HOME is unset). An installed program, whose
// desktop entry in the system's data folders (XDG_DATA_DIRS) already launches this executable,
// is registered by its package: then nothing is written that would hide the package's files.
// Nothing here fails the program: whatever cannot be written or run costs a warning on stderr.

#include "platform/base/CString.h"

#include <map>
#include <string>
#include <vector>

class ShellFileTypes {
public:
    // The seven newline-separated fields of a document string, in their order.
    struct DocString {
        CString windowTitle;
        CString docName;
        CString fileNewName;
        CString filterName;
        CString filterExt;
        CString regFileTypeId;
        CString regFileTypeName;

        static DocString Parse(const CString& docString);
    };
    // PNG bytes by edge length in pixels.
    using IconSet = std::map<int, std::string>;

    // Main thread. Reads XDG_DATA_HOME, XDG_DATA_DIRS and HOME now.
    ShellFileTypes(const DocString& doc, const CString& executablePath);

    // Main thread. For an installed program, only takes away a user's desktop entry that an
    // earlier registration of another executable left there, since it would hide the
    // package's. Otherwise writes what changed, then refreshes the desktop's caches with
    // update-mime-database and update-desktop-database when they are installed, giving each at
    // most toolTimeoutMs. True when every file is in place.
    bool Register(const IconSet& appIcons, const IconSet& docIcons, int toolTimeoutMs = 3000) const;

    // The names derived from the document string.
    CString GetMimeType() const; // "application/x-<base name>"
    CString GetBaseName() const; // the window title in lower case: desktop entry, package, icon
    CString GetDesktopFilePath() const;
    CString GetMimePackagePath() const;
    // The system's desktop entry that the desktop shows for this program (the first of that
    // name in the system's data folders), or "" when there is none.
    CString GetInstalledDesktopFilePath() const;
    // True when that entry's Exec launches this executable: the program is installed.
    bool IsInstalled() const;

    // The contents written.
    std::string DesktopEntry() const;
    std::string MimePackage() const;

    // One program path as an argument of a desktop entry's Exec key, quoted and escaped.
    static std::string QuoteExecArgument(const std::string& argument);

private:
    DocString m_doc;
    CString m_executable;
    CString m_dataFolder;
    std::vector<CString> m_systemFolders;
};
