// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/shell/ProfileSettings.h"

#include "platform/shell/AtomicFile.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

// A path that nobody can open or create, not even root, for /dev/null is no folder: settings
// that must keep away from their file live there, in memory only.
constexpr char kNowhere[] = "/dev/null/settings.ini";

QString Key(const CString& section, const CString& entry) {
    return QString::fromUtf8(section.str()) + u'/' + QString::fromUtf8(entry.str());
}

// True when something other than a regular file is at path, following symbolic links: a
// folder, a named pipe (reading it would wait for a writer), a device.
bool IsNoRegularFile(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

// True when both hold the same entries with the same values.
bool SameValues(const QSettings& a, const QSettings& b) {
    const QStringList keys = a.allKeys();
    if (keys != b.allKeys())
        return false;
    for (const QString& key : keys)
        if (a.value(key) != b.value(key))
            return false;
    return true;
}

std::unique_ptr<QSettings> OpenSettings(const QString& path) {
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // QSettings then writes through a temporary file and a rename, or not at all.
    settings->setAtomicSyncRequired(true);
    settings->setFallbacksEnabled(false);
    return settings;
}

} // namespace

ProfileSettings::ProfileSettings(const CString& registryKey, const CString& profileName) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    m_path = folder + u'/' + QString::fromUtf8(registryKey.str()) + u'/' +
             QString::fromUtf8(profileName.str()) + QStringLiteral(".ini");
    if (IsNoRegularFile(m_path)) {
        WarnOnStderr(QStringLiteral("%1 is not a regular file; the settings are neither read "
                                    "nor saved")
                         .arg(m_path));
        m_warned = true;
        m_settings = OpenSettings(QString::fromLatin1(kNowhere));
        m_detached = true;
        return;
    }
    m_settings = OpenSettings(m_path);
    NoteMalformed();
}

ProfileSettings::~ProfileSettings() = default;

CString ProfileSettings::GetProfileString(const CString& section, const CString& entry,
                                          const CString& defaultValue) const {
    const QVariant value = m_settings->value(Key(section, entry));
    if (!value.isValid())
        return defaultValue;
    // A hand-written value with unquoted commas reads as a list; it was meant as one string.
    if (value.typeId() == QMetaType::QStringList)
        return CString(value.toStringList().join(QStringLiteral(", ")).toStdString());
    return CString(value.toString().toStdString());
}

bool ProfileSettings::WriteProfileString(const CString& section, const CString& entry,
                                         const CString& value) {
    ForWriting().setValue(Key(section, entry), QString::fromUtf8(value.str()));
    return Flush();
}

int ProfileSettings::GetProfileInt(const CString& section, const CString& entry,
                                   int defaultValue) const {
    bool ok = false;
    const int value = m_settings->value(Key(section, entry)).toString().trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

bool ProfileSettings::WriteProfileInt(const CString& section, const CString& entry, int value) {
    ForWriting().setValue(Key(section, entry), QString::number(value));
    return Flush();
}

bool ProfileSettings::RemoveProfileEntry(const CString& section, const CString& entry) {
    ForWriting().remove(Key(section, entry));
    return Flush();
}

bool ProfileSettings::WriteProfileSection(const CString& section,
                                          const std::vector<std::pair<CString, CString>>& entries) {
    QSettings& settings = ForWriting();
    settings.remove(QString::fromUtf8(section.str()));
    for (const auto& [entry, value] : entries)
        settings.setValue(Key(section, entry), QString::fromUtf8(value.str()));
    return Flush();
}

CString ProfileSettings::GetFilePath() const {
    return CString(m_path.toStdString());
}

QSettings& ProfileSettings::ForWriting() {
    if (m_detached || !IsNoRegularFile(m_path))
        return *m_settings;
    // A save would replace what is there (through a link, its target): keep the values in
    // memory instead. The object on the file has nothing unsaved, so it writes nothing as it goes.
    WarnOnStderr(
        QStringLiteral("%1 is not a regular file; the settings are not saved").arg(m_path));
    m_warned = true;
    auto memory = OpenSettings(QString::fromLatin1(kNowhere));
    for (const QString& key : m_settings->allKeys())
        memory->setValue(key, m_settings->value(key));
    m_settings = std::move(memory);
    m_detached = true;
    return *m_settings;
}

bool ProfileSettings::Flush() {
    if (m_detached)
        return false;
    m_settings->sync();
    bool saved = m_settings->status() == QSettings::NoError;
    if (m_settings->status() == QSettings::FormatError) {
        // Lines that are no settings, met by this read or an earlier one, leave their error in
        // the status for good, hiding whether the save took; the file tells: read back, it holds
        // what was saved.
        NoteMalformed();
        auto reread = OpenSettings(m_path);
        saved = reread->status() == QSettings::NoError && SameValues(*reread, *m_settings);
        if (saved)
            m_settings = std::move(reread);
    }
    if (saved)
        return true;
    // One line per run is enough: every later write would fail for the same reason.
    if (!m_warned)
        WarnOnStderr(QStringLiteral("cannot save the settings to %1").arg(m_path));
    m_warned = true;
    return false;
}

void ProfileSettings::NoteMalformed() {
    if (m_settings->status() != QSettings::FormatError || m_warnedMalformed)
        return;
    WarnOnStderr(
        QStringLiteral("%1 holds lines that are no settings; they are ignored").arg(m_path));
    m_warnedMalformed = true;
}
