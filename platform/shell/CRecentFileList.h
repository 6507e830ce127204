// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The most recently used documents, most recent first, each file at most once, kept in the
// profile as section "Recent File List", entries "File1".."FileN".

#include "platform/base/CString.h"

#include <vector>

class ProfileSettings;

class CRecentFileList {
public:
    // Main thread. An empty list of size entries; the profile must outlive the list.
    CRecentFileList(ProfileSettings& profile, int size, const CString& section = "Recent File List",
                    const CString& entryFormat = "File%d");

    // Main thread, all of them.
    // Puts path (made absolute and canonical) first, dropping an older copy of it and the
    // oldest entry when the list is full.
    void Add(const CString& path);
    // Drops entry index and moves the later ones up; an index out of range changes nothing.
    void Remove(int index);
    // Replaces the list by what the profile holds.
    void ReadList();
    // Stores the list in the profile in one write; false when it could not be saved.
    bool WriteList() const;

    // The number of places; unused places hold an empty string.
    int GetSize() const { return int(m_files.size()); }
    const CString& operator[](int index) const { return m_files.at(std::size_t(index)); }

    // The form in which paths are kept and compared: absolute, with symbolic links, "." and
    // ".." resolved as far as the path exists.
    static CString CanonicalPath(const CString& path);

private:
    CString EntryName(int index) const;

    ProfileSettings& m_profile;
    CString m_section;
    CString m_entryFormat;
    std::vector<CString> m_files;
};
