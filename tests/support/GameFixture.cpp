// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "tests/support/GameFixture.h"

#include "platform/windows/CFrameWnd.h"
#include "platform/windows/CMenu.h"
#include "res/Resource.h"
#include "tests/support/QtApp.h"
#include "view/CSkelvorView.h"

// Starts a whole application for each test and takes it down again, recording message boxes and
// answering them with IDOK. The accessors go through m_app's main window, so they need a
// successful SetUp.
void GameFixture::SetUp() {
    EnsureQtApp();
    m_boxes.clear();
    // Set before InitInstance so that boxes raised during start-up are recorded too.
    SetMessageBoxHook([this](const MessageBoxRequest& request) {
        m_boxes.push_back(request);
        return IDOK;
    });
    m_app = std::make_unique<CSkelvorApp>();
    ASSERT_TRUE(m_app->InitInstance());
    ASSERT_NE(View(), nullptr);
}

void GameFixture::TearDown() {
    if (m_app && m_app->m_pMainWnd)
        m_app->m_pMainWnd->DestroyWindow();
    m_app.reset();
    // The hook captures this, so it must not outlive the fixture.
    SetMessageBoxHook({});
}

CFrameWnd* GameFixture::Frame() const {
    return static_cast<CFrameWnd*>(m_app->m_pMainWnd);
}

CSkelvorView* GameFixture::View() const {
    // Null without a frame, which lets SetUp assert on it.
    return Frame() ? static_cast<CSkelvorView*>(Frame()->GetActiveView()) : nullptr;
}

ViewTestHook GameFixture::Hook() const {
    return ViewTestHook(*View());
}

CString GameFixture::Caption() const {
    return Frame()->GetWindowText();
}

CString GameFixture::StartStopText() const {
    return Frame()->GetMenu()->GetMenuString(ID_STARTSTOP);
}

void GameFixture::Command(UINT id) {
    Frame()->SendMessage(WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0);
}
