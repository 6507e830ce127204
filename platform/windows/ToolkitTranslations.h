// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// The toolkit's own texts (its file dialogs, its standard buttons and messages) in the user's
// language, from the translations Qt installs (Debian's qt6-translations-l10n). The program's
// own texts are not the toolkit's and stay as they are.

#include <QLocale>
#include <QTranslator>

class ToolkitTranslations {
public:
    // Main thread, once QApplication exists.
    ToolkitTranslations() = default;
    ~ToolkitTranslations();
    ToolkitTranslations(const ToolkitTranslations&) = delete;
    ToolkitTranslations& operator=(const ToolkitTranslations&) = delete;

    // Main thread. Installs the toolkit's translation for locale; false (and the toolkit's English)
    // where none is installed for it.
    bool Load(const QLocale& locale);

private:
    QTranslator m_translator;
    bool m_installed = false;
};
