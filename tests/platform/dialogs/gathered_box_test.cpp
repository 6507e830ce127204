// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

#include "platform/dialogs/GatheredErrorBox.h"

#include "platform/dialogs/MessageBoxService.h"
#include "platform/windows/CWinApp.h"

#include "tests/support/QtApp.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A flood of failures: while the first box is open (its loop runs), a hundred more fail. One box
// is open at a time, the failures that came meanwhile make one box more, and it names a few and
// counts the rest; a success asks for nothing.
TEST(GatheredErrorBoxTest, OneBoxAtATimeGatheringWhatFailedMeanwhile) {
    EnsureQtApp();
    GatheredErrorBox boxes;
    const auto fail = [](int i) {
        return [i] {
            AfxMessageBox(CString("cannot open " + std::to_string(i)), MB_ICONEXCLAMATION);
            return false;
        };
    };
    std::vector<std::string> shown;
    int open = 0;
    int mostOpen = 0;
    SetMessageBoxHook([&](const MessageBoxRequest& request) {
        shown.push_back(request.text.str());
        mostOpen = std::max(mostOpen, ++open);
        if (shown.size() == 1) {
            for (int i = 1; i <= 100; ++i)
                EXPECT_FALSE(boxes.Run(fail(i)));
        }
        --open;
        return IDOK;
    });
    EXPECT_FALSE(boxes.Run(fail(0)));
    EXPECT_TRUE(boxes.Run([] { return true; }));
    EXPECT_TRUE(shown.empty()) << "the box waits for the event loop";
    EXPECT_TRUE(WaitUntil([&] { return shown.size() >= 2 && boxes.PendingText().IsEmpty(); }));
    SetMessageBoxHook({});
    EXPECT_EQ(mostOpen, 1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "cannot open 0");
    EXPECT_EQ(shown[1], "cannot open 1\r\n\r\ncannot open 2\r\n\r\ncannot open 3\r\n\r\ncannot "
                        "open 4\r\n\r\nほかに 96 件のファイルを開けませんでした。");
}

} // namespace
