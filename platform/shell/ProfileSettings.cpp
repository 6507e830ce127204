// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/shell/ProfileSettings.h"

#include "platform/base/ProgramInfo.h"
#include "platform/shell/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The name of the settings' scratch folders in the temporary folder, before their random part.
QString ScratchPrefix() {
    return QString::fromStdString(GetProgramInfo().command.str()) + QStringLiteral("-settings-");
}

QString Key(const CString& section, const CString& entry) {
    return QString::fromUtf8(section.str()) + u'/' + QString::fromUtf8(entry.str());
}

// What a value is stored as: a string, or, for bytes that are no UTF-8 (a file name in another
// encoding), the bytes themselves, which the INI file keeps as they are.
QVariant Stored(const CString& value) {
    const QByteArray bytes = QByteArray::fromStdString(value.str());
    QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        return bytes;
    return text;
}

std::unique_ptr<QSettings> OpenSettings(const QString& path) {
    auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    settings->setFallbacksEnabled(false);
    return settings;
}

// Reads the INI file at path, a regular file just looked at; false when it holds lines that
// are no settings (the others are read).
bool ReadValues(const QString& path, ProfileSettings::Values& values) {
    values.clear();
    const auto settings = OpenSettings(path);
    for (const QString& key : settings->allKeys())
        values[key] = settings->value(key);
    return settings->status() != QSettings::FormatError;
}

// The INI text that holds values, in the layout of Qt's INI files. Qt writes that text only
// into a file, and through a save that can come out short on a full disk without a word: so it
// is written into a scratch folder and taken only once a copy of it reads back as values. Empty
// with a reason on failure.
QByteArray IniText(const ProfileSettings::Values& values, std::string& reason) {
    if (values.isEmpty())
        return {};
    const QTemporaryDir scratch(QDir::tempPath() + u'/' + ScratchPrefix() +
                                QStringLiteral("XXXXXX"));
    if (!scratch.isValid()) {
        reason = "cannot make a scratch folder in " + QDir::tempPath().toStdString() + ": " +
                 scratch.errorString().toStdString();
        return {};
    }
    // Locked while in use: a later start removes only the scratch folders of killed runs.
    const int lock =
        ::open(QFile::encodeName(scratch.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock >= 0)
        ::flock(lock, LOCK_EX | LOCK_NB);
    const auto unlock = qScopeGuard([lock] {
        if (lock >= 0)
            ::close(lock);
    });
    {
        const auto text = OpenSettings(scratch.filePath(QStringLiteral("text.ini")));
        for (auto value = values.cbegin(); value != values.cend(); ++value)
            text->setValue(value.key(), value.value());
        text->sync();
    }
    QByteArray bytes;
    const std::string copy =
        QFile::encodeName(scratch.filePath(QStringLiteral("copy.ini"))).toStdString();
    int error = ReadRegularFile(
        QFile::encodeName(scratch.filePath(QStringLiteral("text.ini"))).toStdString(), bytes);
    if (error == 0)
        error = WriteFileAtomically(copy, bytes);
    ProfileSettings::Values reread;
    if (error == 0 && (!ReadValues(QString::fromStdString(copy), reread) || reread != values))
        error = ENOSPC; // the scratch folder's file system was full
    if (error != 0) {
        reason = "cannot write in " + QDir::tempPath().toStdString() + ": " + FileErrorText(error);
        return {};
    }
    return bytes;
}

} // namespace

ProfileSettings::ProfileSettings(const CString& registryKey, const CString& profileName) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    m_path = folder + u'/' + QString::fromUtf8(registryKey.str()) + u'/' +
             QString::fromUtf8(profileName.str()) + QStringLiteral(".ini");
    const std::string path = QFile::encodeName(m_path).toStdString();
    // Where another user could swap the file, what it says is theirs, and a save would go where
    // they chose: nothing there is read, written or removed.
    int error = CheckWritePlace(path);
    if (error != kOtherUsersPlace) {
        // What killed runs left: temporaries of the file, and scratch folders.
        RemoveStaleTemporaries(path);
        RemoveStaleScratchFolders(QFile::encodeName(QDir::tempPath()).toStdString(),
                                  ScratchPrefix().toStdString());
        error = CheckRegularFile(path);
    }
    if (error == kOtherUsersPlace || error == kNotRegularFile || error == EISDIR) {
        WarnOnStderr(QStringLiteral("%1 %2; the settings are neither read nor saved")
                         .arg(m_path, error == kOtherUsersPlace
                                          ? QStringLiteral("is a link or folder of another user")
                                          : QStringLiteral("is not a regular file")));
        m_warned = true;
        m_detached = true;
        return;
    }
    if (error == 0 && !ReadValues(m_path, m_values))
        NoteMalformed();
}

ProfileSettings::~ProfileSettings() = default;

CString ProfileSettings::GetProfileString(const CString& section, const CString& entry,
                                          const CString& defaultValue) const {
    const QVariant value = m_values.value(Key(section, entry));
    if (!value.isValid())
        return defaultValue;
    if (value.typeId() == QMetaType::QByteArray)
        return CString(value.toByteArray().toStdString());
    // A hand-written value with unquoted commas reads as a list; it was meant as one string.
    if (value.typeId() == QMetaType::QStringList)
        return CString(value.toStringList().join(QStringLiteral(", ")).toStdString());
    return CString(value.toString().toStdString());
}

bool ProfileSettings::WriteProfileString(const CString& section, const CString& entry,
                                         const CString& value) {
    Change({Key(section, entry), Stored(value)});
    return Flush();
}

int ProfileSettings::GetProfileInt(const CString& section, const CString& entry,
                                   int defaultValue) const {
    bool ok = false;
    const int value = m_values.value(Key(section, entry)).toString().trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

bool ProfileSettings::WriteProfileInt(const CString& section, const CString& entry, int value) {
    Change({Key(section, entry), QString::number(value)});
    return Flush();
}

bool ProfileSettings::RemoveProfileEntry(const CString& section, const CString& entry) {
    Change({Key(section, entry), {}});
    return Flush();
}

bool ProfileSettings::WriteProfileSection(const CString& section,
                                          const std::vector<std::pair<CString, CString>>& entries) {
    Change({QString::fromUtf8(section.str()), {}});
    for (const auto& [entry, value] : entries)
        Change({Key(section, entry), Stored(value)});
    return Flush();
}

CString ProfileSettings::GetFilePath() const {
    return CString(m_path.toStdString());
}

void ProfileSettings::Apply(const Pending& change, Values& values) {
    if (change.value.isValid()) {
        values[change.key] = change.value;
        return;
    }
    // A removal takes the key and, as for a section, everything under it.
    values.remove(change.key);
    const QString group = change.key + u'/';
    for (auto value = values.begin(); value != values.end();)
        value = value.key().startsWith(group) ? values.erase(value) : std::next(value);
}

void ProfileSettings::Change(const Pending& change) {
    Apply(change, m_values);
    if (!m_detached)
        m_pending.push_back(change);
}

bool ProfileSettings::Flush() {
    if (m_detached)
        return false;
    const std::string path = QFile::encodeName(m_path).toStdString();
    // What is on the disk now, another instance's saves included, with this run's changes on top.
    int error = CheckRegularFile(path);
    if (error == kNotRegularFile || error == EISDIR) {
        // A save would replace what is there (through a link, its target): the values stay in
        // memory instead.
        WarnOnStderr(
            QStringLiteral("%1 is not a regular file; the settings are not saved").arg(m_path));
        m_warned = true;
        m_detached = true;
        m_pending.clear();
        return false;
    }
    Values merged;
    if (error == 0 && !ReadValues(m_path, merged))
        NoteMalformed();
    for (const Pending& change : m_pending)
        Apply(change, merged);

    std::string reason;
    const QByteArray text = IniText(merged, reason);
    if (reason.empty()) {
        error = WriteFileAtomically(path, text);
        if (error != 0)
            reason = FileErrorText(error);
    }
    if (reason.empty()) {
        m_values = std::move(merged);
        m_pending.clear();
        return true;
    }
    // One line per run is enough: every later write would fail for the same reason.
    if (!m_warned)
        WarnOnStderr(QStringLiteral("cannot save the settings to %1: %2")
                         .arg(m_path, QString::fromLocal8Bit(reason.c_str())));
    m_warned = true;
    return false;
}

void ProfileSettings::NoteMalformed() {
    if (m_warnedMalformed)
        return;
    WarnOnStderr(
        QStringLiteral("%1 holds lines that are no settings; they are ignored").arg(m_path));
    m_warnedMalformed = true;
}
