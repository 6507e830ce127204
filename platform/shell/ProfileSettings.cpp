#include "platform/shell/ProfileSettings.h"

#include "platform/shell/AtomicFile.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

QString Key(const CString& section, const CString& entry) {
    return QString::fromUtf8(section.str()) + u'/' + QString::fromUtf8(entry.str());
}

} // namespace

ProfileSettings::ProfileSettings(const CString& registryKey, const CString& profileName) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString path = folder + u'/' + QString::fromUtf8(registryKey.str()) + u'/' +
                         QString::fromUtf8(profileName.str()) + QStringLiteral(".ini");
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // QSettings then writes through a temporary file and a rename, or not at all.
    m_settings->setAtomicSyncRequired(true);
    m_settings->setFallbacksEnabled(false);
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
    m_settings->setValue(Key(section, entry), QString::fromUtf8(value.str()));
    return Flush();
}

int ProfileSettings::GetProfileInt(const CString& section, const CString& entry,
                                   int defaultValue) const {
    bool ok = false;
    const int value = m_settings->value(Key(section, entry)).toString().trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

bool ProfileSettings::WriteProfileInt(const CString& section, const CString& entry, int value) {
    m_settings->setValue(Key(section, entry), QString::number(value));
    return Flush();
}

bool ProfileSettings::RemoveProfileEntry(const CString& section, const CString& entry) {
    m_settings->remove(Key(section, entry));
    return Flush();
}

bool ProfileSettings::WriteProfileSection(const CString& section,
                                          const std::vector<std::pair<CString, CString>>& entries) {
    m_settings->remove(QString::fromUtf8(section.str()));
    for (const auto& [entry, value] : entries)
        m_settings->setValue(Key(section, entry), QString::fromUtf8(value.str()));
    return Flush();
}

CString ProfileSettings::GetFilePath() const {
    return CString(m_settings->fileName().toStdString());
}

bool ProfileSettings::Flush() {
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError)
        return true;
    // One line per run is enough: every later write would fail for the same reason.
    if (!m_warned)
        WarnOnStderr(QStringLiteral("cannot save the settings to %1").arg(m_settings->fileName()));
    m_warned = true;
    return false;
}
