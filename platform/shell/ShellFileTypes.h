#pragma once
// Registration of the document type with the desktop: a shared-mime-info package, a desktop
// entry that opens such files with the running executable, and the icons, all under the user's
// XDG data folder (~/.local/share when XDG_DATA_HOME is unset). Nothing here fails the program:
// whatever cannot be written or run costs a warning on stderr.

#include "platform/base/CString.h"

#include <map>
#include <string>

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

    // Main thread. Reads XDG_DATA_HOME and HOME now.
    ShellFileTypes(const DocString& doc, const CString& executablePath);

    // Main thread. Writes what changed, then refreshes the desktop's caches with
    // update-mime-database and update-desktop-database when they are installed, giving each at
    // most toolTimeoutMs. True when every file is in place.
    bool Register(const IconSet& appIcons, const IconSet& docIcons, int toolTimeoutMs = 3000) const;

    // The names derived from the document string.
    CString GetMimeType() const;   // "application/x-skelvor"
    CString GetBaseName() const;   // "skelvor": desktop entry, package and application icon
    CString GetDataFolder() const; // the XDG data folder written into
    CString GetDesktopFilePath() const;
    CString GetMimePackagePath() const;

    // The contents written.
    std::string DesktopEntry() const;
    std::string MimePackage() const;

    // One program path as an argument of a desktop entry's Exec key, quoted and escaped.
    static std::string QuoteExecArgument(const std::string& argument);

private:
    DocString m_doc;
    CString m_executable;
    CString m_dataFolder;
};
