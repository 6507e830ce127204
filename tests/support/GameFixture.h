// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#pragma once
// A running application object with its frame and play field view, on Qt's offscreen platform,
// with every message box captured instead of shown.

#include "app/CSkelvorApp.h"
#include "platform/base/CString.h"
#include "platform/dialogs/MessageBoxService.h"
#include "tests/viewhook/ViewTestHook.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class CFrameWnd;
class CSkelvorView;

class GameFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CFrameWnd* Frame() const;
    CSkelvorView* View() const;
    ViewTestHook Hook() const;
    CString Caption() const;
    CString StartStopText() const;
    // Sends a command to the frame as the menu does.
    void Command(UINT id);

    std::unique_ptr<CSkelvorApp> m_app;
    std::vector<MessageBoxRequest> m_boxes; // every box shown so far, answered with its default
};
