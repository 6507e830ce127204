// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/windows/ToolkitTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

ToolkitTranslations::~ToolkitTranslations() {
    if (m_installed)
        QCoreApplication::removeTranslator(&m_translator);
}

bool ToolkitTranslations::Load(const QLocale& locale) {
    if (m_installed) {
        QCoreApplication::removeTranslator(&m_translator);
        m_installed = false;
    }
    // qtbase_ja.qm and the like: the widgets' texts are in Qt's base catalogue.
    if (!m_translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    m_installed = QCoreApplication::installTranslator(&m_translator);
    return m_installed;
}
