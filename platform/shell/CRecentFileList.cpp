// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/shell/CRecentFileList.h"

#include "platform/shell/ProfileSettings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

// Keeps a fixed number of places, with the used ones first and empty strings after them; a
// negative size gives none. Add and Remove change only the list in memory, while ReadList and
// WriteList move it from and to the profile, so a change lasts only once WriteList is called.
// Paths enter through CanonicalPath, so plain comparison finds duplicates.
CRecentFileList::CRecentFileList(ProfileSettings& profile, int size, const CString& section,
                                 const CString& entryFormat)
    : m_profile(profile), m_section(section), m_entryFormat(entryFormat),
      m_files(std::size_t(std::max(size, 0))) {}

CString CRecentFileList::CanonicalPath(const CString& path) {
    if (path.IsEmpty())
        return {};
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path.str(), error);
    if (error)
        return path;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    return CString((error ? absolute.lexically_normal() : canonical).string());
}

void CRecentFileList::Add(const CString& path) {
    if (m_files.empty())
        return;
    const CString canonical = CanonicalPath(path);
    if (canonical.IsEmpty())
        return;
    auto end = std::find(m_files.begin(), m_files.end(), canonical);
    // Without an older copy the last place is given up. With A, B, C in three places, adding D
    // gives D, A, B and adding C gives C, A, B.
    if (end == m_files.end())
        --end;
    // Shift everything before the old copy (or before the last place) down by one.
    std::move_backward(m_files.begin(), end, end + 1);
    m_files.front() = canonical;
}

void CRecentFileList::Remove(int index) {
    if (index < 0 || index >= GetSize())
        return;
    m_files.erase(m_files.begin() + index);
    m_files.emplace_back();
}

void CRecentFileList::ReadList() {
    std::vector<CString> files;
    for (int i = 0; i < GetSize(); ++i) {
        const CString file = CanonicalPath(m_profile.GetProfileString(m_section, EntryName(i)));
        // A hand-edited profile may name a file twice or leave gaps; keep the first of each.
        if (!file.IsEmpty() && std::find(files.begin(), files.end(), file) == files.end())
            files.push_back(file);
    }
    // Restores the number of places, which skipped gaps and duplicates have left short.
    files.resize(m_files.size());
    m_files = std::move(files);
}

bool CRecentFileList::WriteList() const {
    std::vector<std::pair<CString, CString>> entries;
    for (int i = 0; i < GetSize(); ++i) {
        // WriteProfileSection clears the section first, so entries left out here vanish from the
        // profile.
        if (!m_files[std::size_t(i)].IsEmpty())
            entries.emplace_back(EntryName(i), m_files[std::size_t(i)]);
    }
    return m_profile.WriteProfileSection(m_section, entries);
}

CString CRecentFileList::EntryName(int index) const {
    CString name;
    // Places count from 0, entries from 1: index 0 gives "File1" by default.
    name.Format(m_entryFormat.c_str(), index + 1);
    return name;
}
