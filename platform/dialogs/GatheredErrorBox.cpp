// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/dialogs/GatheredErrorBox.h"

#include "platform/dialogs/MessageBoxService.h"
#include "platform/windows/CWinApp.h"

#include <QObject>
#include <QTimer>

GatheredErrorBox::GatheredErrorBox() : m_context(std::make_unique<QObject>()) {}

GatheredErrorBox::~GatheredErrorBox() = default;

bool GatheredErrorBox::Run(const std::function<bool()>& action) {
    std::vector<CString> asked;
    std::vector<CString>* const before = DivertMainThreadBoxes(&asked);
    const bool result = action();
    DivertMainThreadBoxes(before);
    for (CString& text : asked) {
        if (int(m_texts.size()) < kMaxTexts)
            m_texts.push_back(std::move(text));
        else
            ++m_more;
    }
    if (!asked.empty())
        ShowLater();
    return result;
}

CString GatheredErrorBox::PendingText() const {
    std::string text;
    for (const CString& one : m_texts)
        text += (text.empty() ? "" : "\r\n\r\n") + one.str();
    if (m_more > 0) {
        CString rest;
        rest.Format("ほかに %d 件のファイルを開けませんでした。", m_more);
        text += "\r\n\r\n" + rest.str();
    }
    return CString(text);
}

void GatheredErrorBox::ShowLater() {
    if (m_scheduled || m_showing)
        return; // the open box's loop shows the next
    m_scheduled = true;
    QTimer::singleShot(0, m_context.get(), [this] {
        m_scheduled = false;
        Show();
    });
}

void GatheredErrorBox::Show() {
    if (m_showing)
        return;
    m_showing = true;
    // The box itself is shown, even when it opens within an action that gathers.
    std::vector<CString>* const diverted = DivertMainThreadBoxes(nullptr);
    while (!m_texts.empty()) {
        const CString text = PendingText();
        m_texts.clear();
        m_more = 0;
        // Its loop runs the actions that come meanwhile, which gather into the next box.
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
    DivertMainThreadBoxes(diverted);
    m_showing = false;
}
