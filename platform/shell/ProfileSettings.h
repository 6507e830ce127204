// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The application's profile: strings and numbers by section and entry, kept in the INI file
// <XDG config home>/<registry key>/<profile name>.ini (~/.config when XDG_CONFIG_HOME is unset).
// Every write reaches the disk at once, whole or not at all (the old file stays), merged with
// what another instance saved meanwhile. A file that cannot be written costs one warning on
// stderr with the reason; the values then live on in memory for the rest of the run. Only a
// regular file (or a link to one) is read or replaced, and only where no other user's link or
// folder is on the way (see CheckWritePlace): anything else costs a warning, and the settings
// start from their defaults or stay in memory. A value that is no
// UTF-8 (a file name in another encoding) is kept byte for byte.

#include "platform/base/CString.h"

#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

class ProfileSettings {
public:
    // Main thread. Reads XDG_CONFIG_HOME and HOME, and the file, now.
    ProfileSettings(const CString& registryKey, const CString& profileName);
    ~ProfileSettings();
    ProfileSettings(const ProfileSettings&) = delete;
    ProfileSettings& operator=(const ProfileSettings&) = delete;

    // Main thread, all of them.
    CString GetProfileString(const CString& section, const CString& entry,
                             const CString& defaultValue = {}) const;
    bool WriteProfileString(const CString& section, const CString& entry, const CString& value);
    // The stored number, or defaultValue when the entry is missing or holds no number.
    int GetProfileInt(const CString& section, const CString& entry, int defaultValue) const;
    bool WriteProfileInt(const CString& section, const CString& entry, int value);
    // Removes entry from section; a missing one is no error.
    bool RemoveProfileEntry(const CString& section, const CString& entry);
    // Replaces every entry of section by entries in one atomic write; an empty list removes it.
    bool WriteProfileSection(const CString& section,
                             const std::vector<std::pair<CString, CString>>& entries);

    // The path of the INI file.
    CString GetFilePath() const;

    // The values by key, "section/entry".
    using Values = QMap<QString, QVariant>;

private:
    // A change not yet saved: a new value, or (an invalid value) the removal of a key and of
    // everything under it.
    struct Pending {
        QString key;
        QVariant value;
    };
    static void Apply(const Pending& change, Values& values);
    void Change(const Pending& change);
    bool Flush();
    // One warning when the file read held lines that are no settings.
    void NoteMalformed();

    QString m_path;
    Values m_values;
    std::vector<Pending> m_pending; // since the last save that took
    bool m_detached = false;        // the settings live in memory only
    bool m_warned = false;          // a warning about saving was given
    bool m_warnedMalformed = false;
};
